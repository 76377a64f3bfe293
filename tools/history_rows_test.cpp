#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "store/batch_store.h"
#include "testing/card_fixtures.h"
#include "testing/test_folder.h"
#include "testing/tool_fixture.h"

namespace {

namespace fs = std::filesystem;

// The fields of each CSV row that a command printed, the header left out.
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    if (line.ends_with(',')) fields.emplace_back();
    rows.push_back(fields);
  }
  rows.erase(rows.begin());
  return rows;
}

struct HistoryRowsTest : ToolFixture {
  // The value and the cost to complete as summary gives them now.
  std::pair<std::string, std::string> summary() {
    EXPECT_EQ(tool({"summary", "--csv", path("1948B")}), 0) << err;
    const auto row = csv_rows(out).at(0);
    return {row.at(6), row.at(8)};
  }
  std::vector<std::vector<std::string>> history() {
    EXPECT_EQ(tool({"history", "--csv", path("1948B")}), 0) << err;
    return csv_rows(out);
  }
  void write_cards(const std::string& name, const std::vector<CardRecord>& cards) {
    std::string fixed;
    for (const CardRecord& c : cards) fixed += std::string(c.bytes()) + "\n";
    folder.write(name, fixed);
  }
};

std::vector<CardRecord> three_cards(const char* sell_1, const char* inventory_1) {
  return {make_card({.number = "001", .sell = sell_1, .inventory = inventory_1, .required = "004"}),
          make_card({.number = "002", .buy = "000300", .sell = "000500", .inventory = "001"}),
          make_card({.number = "003", .sell = "001000", .required = "001"})};
}

}  // namespace

// Each command that sets prices or counts leaves a row whose value and cost
// before are what summary said before it and after what summary says after
// it, to the cent; the counts' change between rows is only what the counts
// did, and the last row is now, as summary counts it.
TEST_F(HistoryRowsTest, EveryCommandLeavesARowThatAgreesWithSummary) {
  {
    BatchStore empty;  // a card file that is there and holds no cards
    ASSERT_FALSE(empty.open(folder / "1948B", StoreMode::create).is_failure());
  }
  write_cards("first.txt", three_cards("002000", "001"));
  // Card 002 at the prices the guide gives it, card 001 at others.
  std::vector<CardRecord> old = three_cards("001500", "003");
  old[1].set_buy_price("000400");
  old[1].set_sell_price("000600");
  write_cards("old.txt", old);
  folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,1,25\n2,,4,6\n");
  struct Step {
    std::vector<std::string> args;  // none: two more copies of card 001 in the program
    const char* edition;            // of the row it leaves, or none
    const char* by_counts;          // the counts' change its row tells
  } const steps[] = {
      {{"load", path("1948B"), path("first.txt")}, "load of first.txt", "0.00"},
      {{"prices", path("1948B"), path("guide.csv")}, "guide.csv", "0.00"},
      {{}, nullptr, nullptr},
      {{"load", "--replace", path("1948B"), path("old.txt")}, "load --replace of old.txt", "50.00"},
      {{"prices", "--undo", path("1948B")}, "undo of guide.csv", "0.00"},
      {{"restore", "BACKUP", path("1948B")}, "restore of ", ""},
      {{"prices", "--undo", path("1948B")}, "undo of guide.csv", "0.00"},
  };
  std::string before_load;  // the backup kept before load --replace
  for (const Step& step : steps) {
    const std::string row_name = step.args.empty() ? "copies" : step.args[0] + " " + step.args[1];
    const auto before = summary();
    const std::size_t rows_before = history().size();
    std::vector<std::string> args = step.args;
    if (!args.empty() && args[1] == "BACKUP") args[1] = before_load;
    if (args.empty()) {
      set_held(folder, "001", "003");
    } else {
      ASSERT_EQ(tool(args), 0) << row_name << "\n" << err;
    }
    if (!args.empty() && args[1] == "--replace") before_load = out.substr(32, out.find(';') - 32);
    const auto after = summary();
    const auto rows = history();
    const std::vector<std::string>& now = rows.back();
    EXPECT_EQ(now.at(1), "now") << row_name;
    EXPECT_EQ(now.at(3), after.first) << row_name;
    EXPECT_EQ(now.at(6), after.second) << row_name;
    if (step.edition == nullptr) {
      EXPECT_EQ(rows.size(), rows_before) << row_name;
      continue;
    }
    // A restore puts back the backup's history, and its own row after it.
    if (args[0] != "restore") {
      ASSERT_EQ(rows.size(), rows_before + 1) << row_name;
    }
    const std::vector<std::string>& row = rows[rows.size() - 2];
    EXPECT_TRUE(row.at(1).starts_with(step.edition)) << row_name << ": " << row.at(1);
    EXPECT_EQ(row.at(2), before.first) << row_name;
    EXPECT_EQ(row.at(3), after.first) << row_name;
    EXPECT_EQ(row.at(5), before.second) << row_name;
    EXPECT_EQ(row.at(6), after.second) << row_name;
    EXPECT_EQ(row.at(7), rows.size() == 2 ? "" : step.by_counts) << row_name;
    EXPECT_EQ(now.at(7), "0.00") << row_name;
  }
  // Card 001 as each command of the restored history left it: the load, the
  // guide, the restore of the file from before load --replace, the undo.
  ASSERT_EQ(tool({"history", "--csv", path("1948B"), "1"}), 0) << err;
  std::vector<std::string> sells;
  for (const auto& row : csv_rows(out)) sells.push_back(row.at(5) + ">" + row.at(6));
  EXPECT_EQ(sells,
            (std::vector<std::string>{"20.00>20.00", "20.00>25.00", "15.00>25.00", "25.00>20.00"}))
      << out;
}

// Plain, the history names no change of the counts where there was none, and
// ends with now and what the counts did since the last row.
TEST_F(HistoryRowsTest, CopiesHeldIsToldOnlyWhereTheCountsChanged) {
  load_cards(folder, three_cards("002000", "001"));
  folder.write("a.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,1,25\n");
  folder.write("b.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,1,30\n");
  ASSERT_EQ(tool({"prices", "--edition", "A", path("1948B"), path("a.csv")}), 0) << err;
  ASSERT_EQ(tool({"prices", "--edition", "B", path("1948B"), path("b.csv")}), 0) << err;
  set_held(folder, "001", "002");
  ASSERT_EQ(tool({"history", path("1948B")}), 0) << err;
  EXPECT_EQ(out.find("copies held"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("  now  65.00  +30.00  " + std::string(40, '#') + "\n")) << out;
}

// A damaged record leaves the value now uncounted: the rows are shown, the
// record named, and the status is 1.
TEST_F(HistoryRowsTest, ADamagedRecordLeavesOutNowAlone) {
  load_cards(folder, three_cards("002000", "001"));
  folder.write("a.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,1,25\n");
  ASSERT_EQ(tool({"prices", "--edition", "A", path("1948B"), path("a.csv")}), 0) << err;
  run_sql(folder / "1948B",
          "UPDATE card SET record = CAST(substr(record, 1, 55) || 'ab1' || substr(record, 59) AS "
          "BLOB) WHERE card_key = CAST('002 ' AS BLOB)");
  for (const bool csv : {false, true}) {
    EXPECT_EQ(tool(csv ? std::vector<std::string>{"history", "--csv", path("1948B")}
                       : std::vector<std::string>{"history", path("1948B")}),
              1);
    EXPECT_NE(out.find(csv ? ",A," : "  A  "), std::string::npos) << out;
    EXPECT_EQ(out.find("now"), std::string::npos) << out;
    EXPECT_NE(err.find("002"), std::string::npos) << err;
  }
}
