// The figures of vurn-cardfile beside the reports that print the same sums:
// the summary's value is the collection-price total, its cost to complete the
// shopping-list total, to the character, whatever the cards hold.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "reports/reports.h"
#include "store/program_store.h"
#include "testing/card_fixtures.h"
#include "testing/fake_screen.h"
#include "testing/memory_printers.h"
#include "testing/test_folder.h"
#include "tools/cardfile_tool.h"

namespace {

// The amount on the last line a report printed: its total.
std::string report_total(const TestFolder& folder, std::unique_ptr<Report> report) {
  FakeScreen screen;
  MemoryPrinters printers;
  // The report runs on the folder's own card files and prints into memory, so `printers.printed`
  // holds the whole report once `run` returns.
  ProgramCardFiles card_files(CardFileOptions{folder.path(), 100});
  ReportProgram("AB", screen, card_files, printers, std::move(report)).run({"01"});
  std::string last = printers.printed;
  // Line ends and blanks after the total go first; otherwise the search below would stop at them
  // and return an empty text. A last line ending in "  62.50\r\n" gives "62.50", and a comma stays
  // part of the amount. With nothing printed, both positions wrap round to 0 and the result is
  // empty.
  last.erase(last.find_last_not_of("\r\n ") + 1);
  return last.substr(last.find_last_of(" \n") + 1);
}

// The amount that a line of the summary, "<label>  <amount> ...", shows.
std::string summary_amount(const std::string& summary, const std::string& label,
                           const std::string& before) {
  const std::size_t line = summary.find(label);
  // This text equals no amount, so the caller's comparison fails and names the missing label.
  if (line == std::string::npos) return "(no " + label + " line)";
  // The search for `before` starts at the label, so the same words on an earlier line are not
  // taken. In "still wanted:  2 cards, 39.00 to complete" the amount starts after "cards, " and
  // ends at the next space. `before` must stand after the label, as its position is not checked.
  const std::size_t start = summary.find(before, line) + before.size();
  return summary.substr(start, summary.find(' ', start) - start);
}

// Card prices are digits in cents, while `value` and `cost` are written as the reports print them:
// commas between thousands and no 0 before the point.
struct FiguresCase {
  const char* what;
  std::vector<CardSpec> cards;
  const char* value;
  const char* cost;
};

}  // namespace

TEST(CollectionFigures, ReportsAndSummaryAgreeOnEveryFile) {
  // Value is copies held times selling price; cost is copies still missing times buying price, and
  // nothing when as many or more are held. In the third case 11 x 9,999.99 is 109,999.89 and (999
  // - 11) x 9,999.99 is 9,879,990.12. In the last, 1 x 1.25 + 999 x 0.01 is 11.24.
  const std::vector<FiguresCase> cases = {
      {"nothing held, nothing wanted",
       {{.number = "001", .sell = "999999"}, {.number = "002", .buy = "999999"}},
       ".00",
       ".00"},
      {"held at price zero, wanted as many as held, held above wanted",
       {{.number = "001", .sell = "000000", .inventory = "001", .required = "001"},
        {.number = "002", .sell = "001250", .inventory = "005", .required = "002"}},
       "62.50",
       ".00"},
      {"one card's value and cost past the report's five integer digits",
       {{.number = "001",
         .buy = "999999",
         .sell = "999999",
         .inventory = "011",
         .required = "999"}},
       "109,999.89",
       "9,879,990.12"},
      {"cards that each fit, whose sums do not",
       {{.number = "001", .buy = "600000", .sell = "600000", .inventory = "010", .required = "020"},
        {.number = "002",
         .buy = "600000",
         .sell = "600000",
         .inventory = "010",
         .required = "020"}},
       "120,000.00",
       "120,000.00"},
      {"required one above held, a wide count wanted",
       {{.number = "001", .buy = "000125", .inventory = "009", .required = "010"},
        {.number = "002", .buy = "000001", .inventory = "000", .required = "999"}},
       "18.00",
       "11.24"},
  };
  for (const FiguresCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case keeps the cards of one out of the sums of the next.
    TestFolder folder;
    std::vector<CardRecord> cards;
    for (const CardSpec& card : c.cards) cards.push_back(make_card(card));
    load_cards(folder, cards);
    const std::string value = report_total(folder, make_price_collection());
    const std::string cost = report_total(folder, make_shopping_list());
    // The reports are held to the written figures first, so a wrong sum that report and summary
    // share still fails.
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(cost, c.cost);

    std::ostringstream out;
    std::ostringstream err;
    // The amounts are cut out of this output below, so a failed run ends the test here with the
    // tool's own message.
    ASSERT_EQ(cardfile_tool({"summary", (folder / "1948B").string()}, out, err), 0) << err.str();
    // The tool writes the 0 before the point that the reports leave out.
    const auto with_zero = [](const std::string& amount) {
      return amount.starts_with('.') ? "0" + amount : amount;
    };
    EXPECT_EQ(summary_amount(out.str(), "value:", "value:         "), with_zero(value));
    // The number of cards wanted stands between label and amount, so the search goes on to "cards,
    // ".
    EXPECT_EQ(summary_amount(out.str(), "still wanted:", "cards, "), with_zero(cost));
  }
}

TEST(CollectionFigures, SummaryAmountsAreTheReportsTotals) {
  TestFolder folder;
  // In write order, not card order; one amount too wide for the report's
  // ZZ,ZZZ.99 and one rookie card marked in the second special code.
  load_cards(folder,
             {make_card({.number = "010",
                         .first = "Ted",
                         .last = "Williams",
                         .code1 = "RC",
                         .buy = "000100",
                         .sell = "999999",
                         .inventory = "999",
                         .required = "001"}),
              make_card({.number = "002",
                         .suffix = "A",
                         .code2 = "RC",
                         .buy = "001250",
                         .inventory = "000",
                         .required = "003"}),
              make_card({.number = "002",
                         .buy = "000050",
                         .sell = "000075",
                         .inventory = "001",
                         .required = "004"}),
              make_card({.number = "005", .sell = "001000", .inventory = "002", .required = "002"}),
              make_card({.number = "007", .code1 = "RC"})});
  // 999 x 9,999.99 + 1 x 0.75 + 2 x 10.00 is 9,990,010.76; the cards with none held add nothing.
  const std::string value = report_total(folder, make_price_collection());
  // Card 002A lacks 3 at 12.50 and card 002 lacks 3 at 0.50: 37.50 + 1.50 is 39.00.
  const std::string cost = report_total(folder, make_shopping_list());
  EXPECT_EQ(value, "9,990,010.76");
  EXPECT_EQ(cost, "39.00");

  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(cardfile_tool({"summary", (folder / "1948B").string()}, out, err), 0) << err.str();
  // Cards 010, 002 and 005 are held, with 999 + 1 + 2 copies. Of the three rookie cards, 010, 002A
  // and 007, only 010 is held.
  EXPECT_EQ(out.str(),
            "cards:         3 held of 5 in the file (60.0% of the cards in the file)\n"
            "copies held:   1002\n"
            "rookie cards:  1 held of 3 in the file\n"
            "value:         " +
                value +
                " at selling prices\n"
                "still wanted:  2 cards, " +
                cost + " to complete at buying prices\n");

  std::ostringstream csv;
  ASSERT_EQ(cardfile_tool({"summary", "--csv", (folder / "1948B").string()}, csv, err), 0);
  // The amounts carry no thousands commas here, as a comma would split the field in two.
  EXPECT_EQ(csv.str(),
            "cards,cards_held,percent_of_set,copies_held,rookie_cards,rookie_cards_held,value,"
            "cards_wanted,cost_to_complete\r\n"
            "5,3,60.0,1002,3,1,9990010.76,2,39.00\r\n");
}
