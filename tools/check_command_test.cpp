#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "testing/card_fixtures.h"
#include "testing/tool_fixture.h"

namespace {

constexpr const char* kTool = "vurn-cardfile";

// The steps of a line of advice, "...: vurn-cardfile dump ... > F; add ...;
// vurn-cardfile load ...", from after `lead`; each ends at "; ".
std::vector<std::string> steps_of(const std::string& err, const std::string& lead) {
  const std::size_t at = err.find(lead);
  if (at == std::string::npos) return {};
  const std::size_t from = at + lead.size();
  std::string line = err.substr(from, err.find('\n', from) - from);
  std::vector<std::string> steps;
  for (std::size_t end; (end = line.find("; ")) != std::string::npos; line.erase(0, end + 2)) {
    steps.push_back(line.substr(0, end));
  }
  steps.push_back(line);
  return steps;
}

struct CheckTest : ToolFixture {
  // Runs a step of advice that is a command of the tool, as a shell would:
  // its words up to a remark after a comma, its standard output into the file
  // after ">". The exit status.
  int run_step(const std::string& step) {
    std::istringstream words(step);
    std::vector<std::string> args;
    std::string into;
    for (std::string word; words >> word;) {
      if (word.ends_with(",")) {
        args.push_back(word.substr(0, word.size() - 1));
        break;
      }
      if (word == ">") {
        words >> into;
        continue;
      }
      args.push_back(word);
    }
    EXPECT_EQ(args.at(0), kTool) << step;
    const int status = tool(std::vector<std::string>(args.begin() + 1, args.end()));
    if (!into.empty()) folder.write(std::filesystem::path(into).filename().string(), out);
    return status;
  }
};

std::vector<CardRecord> twenty_cards() {
  std::vector<CardRecord> cards;
  for (int n = 1; n <= 20; ++n) {
    std::string number = std::to_string(n);
    number.insert(0, 3 - number.size(), '0');
    cards.push_back(make_card({.number = number, .inventory = "002", .required = "001"}));
  }
  return cards;
}

}  // namespace

// A card file with damaged records: check names them and says how to keep
// every sound card; its steps, followed as printed (the damaged card mended
// by hand), leave every card in the card file, and the damaged file aside.
TEST_F(CheckTest, ItsAdviceForDamagedRecordsKeepsEverySoundCard) {
  load_cards(folder, twenty_cards());
  run_sql(folder / "1948B",
          "UPDATE card SET record = CAST(substr(record, 1, 55) || 'AB1' || substr(record, 59) AS "
          "BLOB) WHERE seq = 3");
  const std::string damaged = folder.read("1948B");
  EXPECT_EQ(tool({"check", path("1948B")}), 1);
  const std::string what = "vurn-cardfile: check " + path("1948B") + ": ";
  EXPECT_NE(err.find(what + "record 3, card \"003 \": a number, price or count that is not digits"),
            std::string::npos)
      << err;
  const std::vector<std::string> steps = steps_of(err, what + "or keep every sound card: ");
  ASSERT_EQ(steps.size(), 4U) << err;
  EXPECT_EQ(run_step(steps[0]), 1) << err;  // a record was skipped
  EXPECT_NE(err.find("skipped record 3, card \"003 \""), std::string::npos) << err;
  EXPECT_TRUE(steps[1].starts_with("add the cards it names, mended, to ")) << steps[1];
  folder.write("1948B.csv", folder.read("1948B.csv") + "3,,Bob,Elliott,,,1.00,2.00,2,1,\r\n");
  EXPECT_EQ(run_step(steps[2]), 0) << err;
  EXPECT_EQ(run_step(steps[3]), 0) << err;
  EXPECT_EQ(tool({"check", path("1948B")}), 0) << err;
  std::vector<CardRecord> cards = dump_cards(folder);
  std::sort(cards.begin(), cards.end(),
            [](const CardRecord& a, const CardRecord& b) { return a.card_key() < b.card_key(); });
  EXPECT_EQ(cards, twenty_cards());
  // The damaged file is kept aside byte for byte.
  bool kept = false;
  for (const auto& [name, bytes] : folder.files()) {
    kept = kept || (name.starts_with("1948B.damaged-") && bytes == damaged);
  }
  EXPECT_TRUE(kept);
}

// A suffix in lower case, as an earlier load kept it, is sound for every
// reader but found by no lookup: check names it, a backup still keeps the
// file, and the advice of check, followed as printed, makes it the capital.
TEST_F(CheckTest, ALowerCaseSuffixIsNamedAndItsAdviceMakesItTheCapital) {
  load_cards(folder, {make_card({.number = "001", .suffix = "A"}), make_card({.number = "002"})});
  run_sql(folder / "1948B",
          "UPDATE card SET card_key = CAST('001a' AS BLOB), record = CAST('001a' || "
          "substr(record, 5) AS BLOB) WHERE seq = 1");
  EXPECT_EQ(tool({"history", path("1948B"), "1a"}), 1);  // read as 001A: not there
  EXPECT_EQ(tool({"check", path("1948B")}), 1);
  const std::string what = "vurn-cardfile: check " + path("1948B") + ": ";
  EXPECT_NE(err.find(what + "record 1, card \"001a\": a lower-case suffix, which no lookup finds"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("a damaged card file"), std::string::npos) << err;
  const std::vector<std::string> steps =
      steps_of(err, what + "load its cards again, which gives each suffix its capital: ");
  EXPECT_EQ(tool({"backup", path("1948B"), path("kept")}), 0) << err;
  ASSERT_EQ(steps.size(), 2U) << err;
  for (const std::string& step : steps) EXPECT_EQ(run_step(step), 0) << step << "\n" << err;
  EXPECT_EQ(tool({"check", path("1948B")}), 0) << err;
  EXPECT_EQ(tool({"history", path("1948B"), "1a"}), 0) << err;
  EXPECT_EQ(dump_cards(folder).at(0).card_key(), "001A");
}

// A page of the card table that cannot be read: check and summary give
// SQLite's reason, and check says that its counts are of the cards it read.
TEST_F(CheckTest, APageThatCannotBeReadIsNamedAndTheCountSaysItIsPartial) {
  std::vector<CardRecord> cards;
  for (int n = 1; n <= 999; ++n) {
    std::string number = std::to_string(n);
    number.insert(0, 3 - number.size(), '0');
    for (const char* suffix : {" ", "A"}) {
      cards.push_back(make_card({.number = number, .suffix = suffix, .inventory = "001"}));
    }
  }
  load_cards(folder, cards);
  // A leaf of the card table, which the load wrote first, a third of the way in.
  std::string bytes = folder.read("1948B");
  constexpr std::size_t kPage = 4096;
  std::size_t page = bytes.size() / kPage / 3;
  while (bytes[page * kPage] != '\x0A') ++page;
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(page * kPage), kPage, '\0');
  folder.write("1948B", bytes);

  EXPECT_EQ(tool({"check", path("1948B")}), 1);
  EXPECT_EQ(err.find("not an error"), std::string::npos) << err;
  EXPECT_NE(err.find("cannot read every record: database disk image is malformed"),
            std::string::npos)
      << err;
  EXPECT_NE(out.find(" in the records read before the damage (not all of them), card file version"),
            std::string::npos)
      << out;
  EXPECT_EQ(err.find("or keep every sound card"), std::string::npos) << err;
  EXPECT_EQ(tool({"summary", path("1948B")}), 1);
  EXPECT_NE(err.find("cannot read: database disk image is malformed"), std::string::npos) << err;
}
