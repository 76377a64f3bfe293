#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "store/program_card_file.h"
#include "testing/card_fixtures.h"
#include "testing/test_folder.h"
#include "testing/tool_fixture.h"

namespace {

struct CollectionTest : ToolFixture {};

}  // namespace

TEST_F(CollectionTest, WantsTradesAndMissingListTheCardsInCardOrderAndEndWithATotal) {
  load_cards(folder,
             {make_card({.number = "010",
                         .buy = "000100",
                         .sell = "999999",
                         .inventory = "999",
                         .required = "001"}),
              make_card({.number = "002",
                         .suffix = "A",
                         .first = "Jo, \"Jr\"",
                         .buy = "001250",
                         .inventory = "000",
                         .required = "003"}),
              make_card({.number = "002", .buy = "000050", .inventory = "001", .required = "004"}),
              make_card({.number = "005", .inventory = "002", .required = "002"}),
              make_card({.number = "003", .buy = "000005", .inventory = "000"}),
              make_card({.number = "001", .sell = "000005", .inventory = "003"})});
  ASSERT_EQ(tool({"wants", path("1948B")}), 0) << err;
  EXPECT_EQ(out,
            "card_number,alpha_suffix,first_name,last_name,needed,buy_price\r\n"
            "2,,Bob,Elliott,3,0.50\r\n"
            "2,A,\"Jo, \"\"Jr\"\"\",Elliott,3,12.50\r\n"
            "total,,,,6,39.00\r\n");
  ASSERT_EQ(tool({"trades", path("1948B")}), 0) << err;
  EXPECT_EQ(out,
            "card_number,alpha_suffix,first_name,last_name,extra,sell_price\r\n"
            "1,,Bob,Elliott,3,0.05\r\n"
            "10,,Bob,Elliott,998,9999.99\r\n"
            "total,,,,1001,9979990.17\r\n");
  // Missing: no copy held, wanted or not.
  ASSERT_EQ(tool({"missing", path("1948B")}), 0) << err;
  EXPECT_EQ(out,
            "card_number,alpha_suffix,first_name,last_name,buy_price\r\n"
            "2,A,\"Jo, \"\"Jr\"\"\",Elliott,12.50\r\n"
            "3,,Bob,Elliott,0.05\r\n"
            "total,,,,12.55\r\n");
}

TEST_F(CollectionTest, AListWithNoCardStillEndsWithItsTotal) {
  load_cards(folder, {make_card({.number = "001", .inventory = "001", .required = "001"})});
  ASSERT_EQ(tool({"trades", path("1948B")}), 0) << err;
  EXPECT_EQ(
      out, "card_number,alpha_suffix,first_name,last_name,extra,sell_price\r\ntotal,,,,0,0.00\r\n");
  ASSERT_EQ(tool({"missing", path("1948B")}), 0) << err;
  EXPECT_EQ(out, "card_number,alpha_suffix,first_name,last_name,buy_price\r\ntotal,,,,0.00\r\n");
}

TEST_F(CollectionTest, HistoryShowsEachPriceUpdateWithItsChange) {
  load_cards(folder, {make_card({.number = "001",
                                 .buy = "001000",
                                 .sell = "002000",
                                 .inventory = "002",
                                 .required = "003"}),
                      make_card({.number = "002", .sell = "000100", .inventory = "001"})});
  ASSERT_EQ(tool({"history", path("1948B")}), 0) << err;
  EXPECT_EQ(out, "no price update is recorded yet\n");

  folder.write("guide-1949.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,15,40\n");
  folder.write("later.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,15,30\n");
  folder.write("latest.csv", "card_number,alpha_suffix,buy_price,sell_price\n2,,2,1\n");
  // Neither a dry run nor an update that changes no price is recorded.
  ASSERT_EQ(tool({"prices", "--dry-run", path("1948B"), path("guide-1949.csv")}), 0) << err;
  EXPECT_NE(out.find("value at selling prices 41.00 -> 81.00, cost to complete 10.00 -> 15.00"),
            std::string::npos)
      << out;
  ASSERT_EQ(tool({"prices", path("1948B"), path("guide-1949.csv")}), 0) << err;
  ASSERT_EQ(tool({"prices", path("1948B"), path("guide-1949.csv")}), 0) << err;
  EXPECT_NE(out.find("0 cards changed"), std::string::npos) << out;
  // Two more copies of card 001 held between the updates: 60.00 more at the
  // price of then, 40.00, and the next update's change is its own.
  {
    ProgramCardFile program(CardFileOptions{folder.path(), 200});
    ASSERT_EQ(program.open_io("1948B"), FileStatus::ok());
    CardRecord card;
    card.set_card_number("001");
    ASSERT_EQ(program.read_key(card), FileStatus::ok());
    card.set_inventory("004");
    ASSERT_EQ(program.rewrite(card), FileStatus::ok());
  }
  ASSERT_EQ(tool({"prices", "--edition", "Spring 1950", path("1948B"), path("later.csv")}), 0)
      << err;
  ASSERT_EQ(tool({"prices", "--edition", "1951", path("1948B"), path("latest.csv")}), 0) << err;

  ASSERT_EQ(tool({"history", path("1948B")}), 0) << err;
  const std::regex lines(
      "\\d{4}-\\d\\d-\\d\\d  guide-1949.csv   81.00  \\+40.00  #{27}\n"
      "            copies held:            \\+80.00\n"
      "\\d{4}-\\d\\d-\\d\\d  Spring 1950     121.00  -40.00  #{40}\n"
      "            copies held:             \\+0.00\n"
      "\\d{4}-\\d\\d-\\d\\d  1951            121.00   \\+0.00  #{40}\n");
  EXPECT_TRUE(std::regex_match(out, lines)) << out;

  ASSERT_EQ(tool({"history", "--csv", path("1948B")}), 0) << err;
  const std::regex rows(
      "at,edition,value_before,value_after,value_change,cost_before,cost_after,"
      "value_change_by_counts\r\n"
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ,guide-1949.csv,41.00,81.00,40.00,10.00,15.00,\r\n"
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ,Spring "
      "1950,161.00,121.00,-40.00,0.00,0.00,80.00\r\n"
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ,1951,121.00,121.00,0.00,0.00,0.00,0.00\r\n");
  EXPECT_TRUE(std::regex_match(out, rows)) << out;
}

TEST_F(CollectionTest, HistoryOfACardListsItsPricesInEachEdition) {
  load_cards(folder,
             {make_card({.number = "003", .buy = "090000", .sell = "110000"}),
              make_card({.number = "012", .suffix = "A", .buy = "000050", .sell = "000075"})});
  folder.write("a.csv", "card_number,alpha_suffix,buy_price,sell_price\n3,,950,1300\n");
  folder.write("b.csv", "card_number,alpha_suffix,buy_price,sell_price\n12,A,1,0.5\n");
  ASSERT_EQ(tool({"prices", "--edition", "Spring 1949", path("1948B"), path("a.csv")}), 0) << err;
  ASSERT_EQ(tool({"prices", "--edition", "Autumn", path("1948B"), path("b.csv")}), 0) << err;

  // Every edition, also one that left the card's prices as they were.
  for (const char* card : {"3", "003"}) {
    ASSERT_EQ(tool({"history", path("1948B"), card}), 0) << err;
    const std::regex lines(
        "card 003, Bob Elliott\n"
        "\\d{4}-\\d\\d-\\d\\d  Spring 1949  buy 950.00 \\+50.00  sell 1,300.00 \\+200.00\n"
        "\\d{4}-\\d\\d-\\d\\d  Autumn       buy 950.00  \\+0.00  sell 1,300.00   \\+0.00\n");
    EXPECT_TRUE(std::regex_match(out, lines)) << card << "\n" << out;
  }
  ASSERT_EQ(tool({"history", "--csv", path("1948B"), "12A"}), 0) << err;
  const std::regex rows(
      "at,edition,buy_before,buy_after,buy_change,sell_before,sell_after,sell_change\r\n"
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ,Spring 1949,0.50,0.50,0.00,0.75,0.75,0.00\r\n"
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ,Autumn,0.50,1.00,0.50,0.75,0.50,-0.25\r\n");
  EXPECT_TRUE(std::regex_match(out, rows)) << out;

  struct Case {
    const char* card;
    int status;
    const char* says;
  } const cases[] = {
      {"4", 1, "card 004 is not in the card file"},
      {"12", 1, "card 012 is not in the card file"},
      {"12B", 1, "card 012B is not in the card file"},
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
  EXPECT_EQ(tool({"history", path("1948B"), "3", "4"}), 2);
}

TEST_F(CollectionTest, ABadEditionIsRefusedBeforeAnythingChanges) {
  load_cards(folder, {make_card({.number = "001", .inventory = "001"})});
  folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,15,40\n");
  const std::string before = folder.read("1948B");
  struct Case {
    std::string edition;
    const char* says;
  } const cases[] = {
      {"", "is empty"},
      {std::string(81, 'x'), "longer than a line"},
      {"1949\nguide", "control character"},
      {"1949\tguide", "control character"},
      {"1949 \xc2\x85", "control character"},  // U+0085, a C1 control
      {"1949 \xe9", "not UTF-8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tool({"prices", "--edition", c.edition, path("1948B"), path("guide.csv")}), 2);
    EXPECT_NE(err.find(c.says), std::string::npos) << c.says << "\n" << err;
    EXPECT_EQ(folder.read("1948B"), before) << c.says;
  }
  EXPECT_EQ(tool({"prices", path("1948B"), path("guide.csv"), "--edition"}), 2);
  EXPECT_NE(err.find("option --edition needs an argument"), std::string::npos) << err;
  // 80 characters of UTF-8 fit on a line.
  std::string longest;
  for (int i = 0; i < 80; ++i) longest += "\xc3\xa9";
  EXPECT_EQ(tool({"prices", "--edition", longest, path("1948B"), path("guide.csv")}), 0) << err;
}
