#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/card_fixtures.h"
#include "testing/tool_fixture.h"

namespace {

// Twenty cards in write order, 020 down to 001, so that the write order is
// not the order of the keys.
std::vector<CardRecord> twenty_cards() {
  std::vector<CardRecord> cards;
  for (int n = 20; n >= 1; --n) {
    std::string number = std::to_string(n);
    number.insert(0, 3 - number.size(), '0');
    cards.push_back(make_card({.number = number, .inventory = "001"}));
  }
  return cards;
}

// The lines of a dump without the ones at the places given (from 1); with
// `csv`, the header stays.
std::string without(const std::string& dump, const std::vector<std::size_t>& places, bool csv) {
  std::string kept;
  std::size_t line = csv ? 0 : 1;
  for (std::size_t at = 0; at < dump.size(); ++line) {
    const std::size_t end = dump.find('\n', at) + 1;
    if (std::find(places.begin(), places.end(), line) == places.end()) {
      kept += dump.substr(at, end - at);
    }
    at = end;
  }
  return kept;
}

struct DumpTest : ToolFixture {};

}  // namespace

// Past each damaged record, the dump goes on: every sound card in write
// order, as the plain dump writes it, each damaged record named by its place
// in the write order, its card, its fault and its bytes, and the exit status 1.
TEST_F(DumpTest, ADumpThatSkipsDamagedRecordsWritesEverySoundCard) {
  load_cards(folder, twenty_cards());
  load_cards(folder, twenty_cards(), "whole");  // the same cards, left sound
  run_sql(folder / "1948B",
          "UPDATE card SET record = CAST(substr(record, 1, 55) || 'AB1' || substr(record, 59) AS "
          "BLOB) WHERE seq = 3;"
          "UPDATE card SET record = substr(record, 1, 60) WHERE seq = 10;"
          "PRAGMA ignore_check_constraints = 1;"
          "UPDATE card SET record = CAST(record AS TEXT) WHERE seq = 20");
  const std::string what = "vurn-cardfile: dump " + path("1948B") + ": ";
  for (const bool csv : {false, true}) {
    SCOPED_TRACE(csv ? "csv" : "fixed");
    const std::vector<std::string> form =
        csv ? std::vector<std::string>{"dump", "--csv"} : std::vector<std::string>{"dump"};
    std::vector<std::string> args = form;
    args.push_back(path("whole"));
    ASSERT_EQ(tool(args), 0) << err;
    const std::string whole = out;
    args.insert(args.begin() + 1, "--skip-damaged");
    EXPECT_EQ(tool(args), 0) << err;  // nothing to skip: the same dump
    EXPECT_EQ(out, whole);
    EXPECT_EQ(err, "");

    args.back() = path("1948B");
    EXPECT_EQ(tool(args), 1);
    EXPECT_EQ(out, without(whole, {3, 10, 20}, csv));
    EXPECT_NE(err.find(what + "skipped record 3, card \"018 \": a number, price or count that is "
                              "not digits; it holds \"018 Bob"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(what + "skipped record 10, card \"011 \": 60 bytes where a record has 100"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(what + "skipped record 20, card \"001 \": stored as text, not as bytes"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(what + "skipped 3 damaged records; wrote the other 17 cards\n"),
              std::string::npos)
        << err;
  }
  // Without the option the dump still stops at the first damaged record.
  EXPECT_EQ(tool({"dump", path("1948B")}), 1);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
}
