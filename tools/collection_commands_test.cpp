/*
 * Runs the collection commands through ToolFixture and compares their exit status and output with
 * exact text. Each test loads its own small card file into the fixture's folder. The list tests
 * pin the CSV byte for byte, with its order, quoting, CRLF line ends and total row. The edition
 * test compares the card file's bytes before and after each refused `prices` run.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "testing/card_fixtures.h"
#include "testing/test_folder.h"
#include "testing/tool_fixture.h"

namespace {

struct CollectionTest : ToolFixture {};

}  // namespace

TEST_F(CollectionTest, WantsTradesAndMissingListTheCardsInCardOrderAndEndWithATotal) {
  // The cards are loaded out of order, 010 first and 002A ahead of 002, so the sorted output
  // cannot come from the write order. Card 005 holds 2 and wants 2, so it must appear in none of
  // the three lists.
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
  // Needed is wanted less held: 4 - 1 = 3 for card 2 and 3 - 0 = 3 for 2A. The total multiplies
  // each price by its count: 3 x 0.50 + 3 x 12.50 = 39.00.
  ASSERT_EQ(tool({"wants", path("1948B")}), 0) << err;
  EXPECT_EQ(out,
            "card_number,alpha_suffix,first_name,last_name,needed,buy_price\r\n"
            "2,,Bob,Elliott,3,0.50\r\n"
            "2,A,\"Jo, \"\"Jr\"\"\",Elliott,3,12.50\r\n"
            "total,,,,6,39.00\r\n");
  // Extra is held less wanted, so card 10 gives 999 - 1 = 998. The total, 3 x 0.05 + 998 x 9999.99
  // = 9979990.17, tries the largest price with nearly the largest count.
  ASSERT_EQ(tool({"trades", path("1948B")}), 0) << err;
  EXPECT_EQ(out,
            "card_number,alpha_suffix,first_name,last_name,extra,sell_price\r\n"
            "1,,Bob,Elliott,3,0.05\r\n"
            "10,,Bob,Elliott,998,9999.99\r\n"
            "total,,,,1001,9979990.17\r\n");
  // Missing: no copy held, wanted or not.
  ASSERT_EQ(tool({"missing", path("1948B")}), 0) << err;
  // Each missing card counts once whatever number is wanted, so the total is 12.50 + 0.05 = 12.55,
  // although 2A wants three copies.
  EXPECT_EQ(out,
            "card_number,alpha_suffix,first_name,last_name,buy_price\r\n"
            "2,A,\"Jo, \"\"Jr\"\"\",Elliott,12.50\r\n"
            "3,,Bob,Elliott,0.05\r\n"
            "total,,,,12.55\r\n");
}

TEST_F(CollectionTest, AListWithNoCardStillEndsWithItsTotal) {
  // One copy held and one wanted leaves nothing to trade and nothing missing, so both lists come
  // out as a header and a zero total, with status 0.
  load_cards(folder, {make_card({.number = "001", .inventory = "001", .required = "001"})});
  ASSERT_EQ(tool({"trades", path("1948B")}), 0) << err;
  EXPECT_EQ(
      out, "card_number,alpha_suffix,first_name,last_name,extra,sell_price\r\ntotal,,,,0,0.00\r\n");
  ASSERT_EQ(tool({"missing", path("1948B")}), 0) << err;
  EXPECT_EQ(out, "card_number,alpha_suffix,first_name,last_name,buy_price\r\ntotal,,,,0.00\r\n");
}

TEST_F(CollectionTest, ABadEditionIsRefusedBeforeAnythingChanges) {
  load_cards(folder, {make_card({.number = "001", .inventory = "001"})});
  // The guide is a good one that prices card 1, so the edition is the only reason for a run below
  // to be refused.
  folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,15,40\n");
  const std::string before = folder.read("1948B");
  // `says` is a fragment looked for in the error output, so each case must fail for its own reason
  // and not merely fail.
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
      // Format characters: a right-to-left override, a zero-width space, a
      // zero-width joiner, a byte-order mark, a soft hyphen.
      {"1949 \xe2\x80\xae"
       "ediug",
       "invisible format character"},
      {"1949\xe2\x80\x8bguide", "invisible format character"},
      {"1949\xe2\x80\x8dguide", "invisible format character"},
      {"\xef\xbb\xbf"
       "1949",
       "invisible format character"},
      {"19\xc2\xad"
       "49",
       "invisible format character"},
      // Nothing to see: spaces, and a no-break space and an ideographic one.
      {"   ", "is blank"},
      {" \xc2\xa0\xe3\x80\x80 ", "is blank"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tool({"prices", "--edition", c.edition, path("1948B"), path("guide.csv")}), 2);
    EXPECT_NE(err.find(c.says), std::string::npos) << c.says << "\n" << err;
    // Checked inside the loop, so the case that first touched the file is the one named.
    EXPECT_EQ(folder.read("1948B"), before) << c.says;
  }
  // With the option last on the line there is no word left to be its argument, which is a
  // different message from the empty edition above.
  EXPECT_EQ(tool({"prices", path("1948B"), path("guide.csv"), "--edition"}), 2);
  EXPECT_NE(err.find("option '--edition' needs an argument"), std::string::npos) << err;
  // 80 characters of UTF-8 fit on a line.
  std::string longest;
  // Each of these characters takes two bytes, so the text is 160 bytes long: the limit has to
  // count characters, not bytes.
  for (int i = 0; i < 80; ++i) longest += "\xc3\xa9";
  EXPECT_EQ(tool({"prices", "--edition", longest, path("1948B"), path("guide.csv")}), 0) << err;
  // Letters of a right-to-left script are letters.
  EXPECT_EQ(
      tool({"prices", "--edition", "\xd7\x90\xd7\x91 1950", path("1948B"), path("guide.csv")}), 0)
      << err;
}
