/*
 * Runs the history command through the tool as a user would and matches its whole output, plain
 * and as CSV, first for the card file and then for a single card. Each test loads cards, applies
 * price updates that leave rows in the file's history, and reads them back. The updates must run
 * in the order shown, since each row starts from the prices and counts that earlier steps left.
 * Dates and times vary from run to run, so the expected texts are regular expressions that fix
 * everything else.
 */
#include <gtest/gtest.h>

#include <regex>

#include "testing/card_fixtures.h"
#include "testing/test_folder.h"
#include "testing/tool_fixture.h"

namespace {

struct HistoryTest : ToolFixture {};

}  // namespace

TEST_F(HistoryTest, HistoryShowsEachPriceUpdateWithItsChange) {
  // The value is 2 x 20.00 + 1 x 1.00 = 41.00. Card 001 is one copy short of its 3, so completing
  // it costs 1 x 10.00.
  load_cards(folder, {make_card({.number = "001",
                                 .buy = "001000",
                                 .sell = "002000",
                                 .inventory = "002",
                                 .required = "003"}),
                      make_card({.number = "002", .sell = "000100", .inventory = "001"})});
  // With no row yet, the value now alone.
  ASSERT_EQ(tool({"history", path("1948B")}), 0) << err;
  // regex_match must cover all of `out`, so a stray line before or after fails too.
  EXPECT_TRUE(std::regex_match(
      out,
      std::regex("no price update is recorded yet\n\\d{4}-\\d\\d-\\d\\d  now  41.00  #{40}\n")))
      << out;

  // At this guide the value is 2 x 40.00 + 1.00 = 81.00, and the missing copy costs 15.00.
  folder.write("guide-1949.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,15,40\n");
  folder.write("later.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,15,30\n");
  // Card 002 sells at 1.00 already, so only its buy price changes: the update still earns a row,
  // with a value change of 0.00.
  folder.write("latest.csv", "card_number,alpha_suffix,buy_price,sell_price\n2,,2,1\n");
  // Neither a dry run nor an update that changes no price is recorded.
  ASSERT_EQ(tool({"prices", "--dry-run", path("1948B"), path("guide-1949.csv")}), 0) << err;
  EXPECT_NE(out.find("value at selling prices 41.00 -> 81.00, cost to complete 10.00 -> 15.00"),
            std::string::npos)
      << out;
  ASSERT_EQ(tool({"prices", path("1948B"), path("guide-1949.csv")}), 0) << err;
  // The same guide again finds its prices in place; the listing below therefore has a single
  // guide-1949.csv row.
  ASSERT_EQ(tool({"prices", path("1948B"), path("guide-1949.csv")}), 0) << err;
  EXPECT_NE(out.find("0 cards changed"), std::string::npos) << out;
  // Two more copies of card 001 held between the updates: 60.00 more at the
  // price of then, 40.00, and the next update's change is its own.
  set_held(folder, "001", "004");
  // With 4 copies held, the value goes from 4 x 40.00 + 1.00 = 161.00 to 4 x 30.00 + 1.00 =
  // 121.00.
  ASSERT_EQ(tool({"prices", "--edition", "Spring 1950", path("1948B"), path("later.csv")}), 0)
      << err;
  ASSERT_EQ(tool({"prices", "--edition", "1951", path("1948B"), path("latest.csv")}), 0) << err;

  ASSERT_EQ(tool({"history", path("1948B")}), 0) << err;
  // Bars are scaled to the largest value, which gets 40 marks: 81.00 of 121.00 gives 26.8, shown
  // as 27. The copies line bridges two rows: 81.00 + 80.00 - 40.00 = 121.00.
  const std::regex lines(
      "\\d{4}-\\d\\d-\\d\\d  guide-1949.csv   81.00  \\+40.00  #{27}\n"
      "            copies held:            \\+80.00\n"
      "\\d{4}-\\d\\d-\\d\\d  Spring 1950     121.00  -40.00  #{40}\n"
      "\\d{4}-\\d\\d-\\d\\d  1951            121.00   \\+0.00  #{40}\n"
      "\\d{4}-\\d\\d-\\d\\d  now             121.00   \\+0.00  #{40}\n");
  EXPECT_TRUE(std::regex_match(out, lines)) << out;

  ASSERT_EQ(tool({"history", "--csv", path("1948B")}), 0) << err;
  // The first row has no earlier row to compare counts with, so its last field is empty rather
  // than 0.00. Costs drop to 0.00 once 4 copies are held against 3 required.
  const std::regex rows(
      "at,edition,value_before,value_after,value_change,cost_before,cost_after,"
      "value_change_by_counts\r\n"
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ,guide-1949.csv,41.00,81.00,40.00,10.00,15.00,\r\n"
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ,Spring "
      "1950,161.00,121.00,-40.00,0.00,0.00,80.00\r\n"
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ,1951,121.00,121.00,0.00,0.00,0.00,0.00\r\n"
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ,now,121.00,121.00,0.00,0.00,0.00,0.00\r\n");
  EXPECT_TRUE(std::regex_match(out, rows)) << out;
}

TEST_F(HistoryTest, HistoryOfACardListsItsPricesInEachEdition) {
  load_cards(folder,
             {make_card({.number = "003", .buy = "090000", .sell = "110000"}),
              make_card({.number = "012", .suffix = "A", .buy = "000050", .sell = "000075"})});
  // Each guide prices just one of the two cards, so each card has one edition that changes it and
  // one that does not.
  folder.write("a.csv", "card_number,alpha_suffix,buy_price,sell_price\n3,,950,1300\n");
  folder.write("b.csv", "card_number,alpha_suffix,buy_price,sell_price\n12,A,1,0.5\n");
  ASSERT_EQ(tool({"prices", "--edition", "Spring 1949", path("1948B"), path("a.csv")}), 0) << err;
  ASSERT_EQ(tool({"prices", "--edition", "Autumn", path("1948B"), path("b.csv")}), 0) << err;

  // Every edition, also one that left the card's prices as they were.
  for (const char* card : {"3", "003"}) {
    ASSERT_EQ(tool({"history", path("1948B"), card}), 0) << err;
    // The start line gives the prices before the first update, which the later changes add up
    // from: 900.00 + 50.00 = 950.00.
    const std::regex lines(
        "card 003, Bob Elliott\n"
        "            start        buy 900.00         sell 1,100.00\n"
        "\\d{4}-\\d\\d-\\d\\d  Spring 1949  buy 950.00 \\+50.00  sell 1,300.00 \\+200.00\n"
        "\\d{4}-\\d\\d-\\d\\d  Autumn       buy 950.00  \\+0.00  sell 1,300.00   \\+0.00\n");
    EXPECT_TRUE(std::regex_match(out, lines)) << card << "\n" << out;
  }
  // A lower-case suffix letter is its capital, as on the screen.
  for (const char* card : {"12A", "12a", "012a"}) {
    ASSERT_EQ(tool({"history", "--csv", path("1948B"), card}), 0) << card << ": " << err;
    // CSV has no start line; the before fields of the first row carry those prices instead.
    const std::regex rows(
        "at,edition,buy_before,buy_after,buy_change,sell_before,sell_after,sell_change\r\n"
        "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ,Spring 1949,0.50,0.50,0.00,0.75,0.75,0.00\r\n"
        "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ,Autumn,0.50,1.00,0.50,0.75,0.50,-0.25\r\n");
    EXPECT_TRUE(std::regex_match(out, rows)) << card << "\n" << out;
  }

  // Status 1 is for a well-formed card that the file lacks, status 2 for text that is no card
  // number. The suffix is part of the card's identity: 12 is not found although 12A is there.
  struct Case {
    const char* card;
    int status;
    const char* says;
  } const cases[] = {
      {"4", 1, "card 004 is not in the card file"},
      {"12", 1, "card 012 is not in the card file"},
      {"12B", 1, "card 012B is not in the card file"},
      {"12b", 1, "card 012B is not in the card file"},
      {"0", 2, "'0' is not a card such as 3, 003 or 12A"},
      {"1000", 2, "is not a card such as"},
      {"12AB", 2, "is not a card such as"},
      {"A", 2, "is not a card such as"},
      {"", 2, "is not a card such as"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tool({"history", path("1948B"), c.card}), c.status) << c.card;
    EXPECT_EQ(out, "") << c.card;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.card << ": " << err;
  }
  // A second card is one operand too many, which is a usage error even though card 3 exists.
  EXPECT_EQ(tool({"history", path("1948B"), "3", "4"}), 2);
}
