#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/card_fixtures.h"
#include "testing/tool_fixture.h"

namespace {

constexpr const char* kHeader =
    "card_number,alpha_suffix,first_name,last_name,special_code_1,special_code_2,"
    "buy_price,sell_price,inventory,required\n";

struct SuffixTest : ToolFixture {};

}  // namespace

// A suffix typed in lower case is its capital wherever a card number is read,
// as the lookup reads it: in a load of either form, in a price guide, and in
// the card that history is asked for. Only a letter is folded.
TEST_F(SuffixTest, ALowerCaseSuffixIsReadAsItsCapital) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> keys;  // in write order; none when refused
    const char* refusal = "";
  };
  const std::string fixed_1a(make_card({.number = "001", .suffix = "a"}).bytes());
  const std::string fixed_2(make_card({.number = "002", .suffix = "-"}).bytes());
  const Case cases[] = {
      {"csv",
       std::string(kHeader) + "1,a,Al,X,,,1,2,0,0\n2,z,Bo,Y,,,1,2,0,0\n3,-,Cy,Z,,,1,2,0,0\n",
       {"001A", "002Z", "003-"}},
      {"fixed records", fixed_1a + "\n" + fixed_2 + "\n", {"001A", "002-"}},
      {"the same card twice",
       std::string(kHeader) + "1,A,Al,X,,,1,2,0,0\n1,a,Al,X,,,1,2,0,0\n",
       {},
       "line 3, field card_number: card 001A is there already"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(folder / "1948B");
    folder.write("in.txt", c.input);
    const int status = tool({"load", path("1948B"), path("in.txt")});
    if (c.keys.empty()) {
      EXPECT_EQ(status, 1);
      EXPECT_NE(err.find(c.refusal), std::string::npos) << err;
      continue;
    }
    ASSERT_EQ(status, 0) << err;
    std::vector<std::string> keys;
    for (const CardRecord& card : dump_cards(folder)) keys.emplace_back(card.card_key());
    EXPECT_EQ(keys, c.keys);
  }

  // The csv case's cards are in the file: a guide and history name 001A as 1a.
  folder.write("in.txt", cases[0].input);
  ASSERT_EQ(tool({"load", path("1948B"), path("in.txt")}), 0) << err;
  folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,a,3.00,4.00\n");
  EXPECT_EQ(tool({"prices", "--no-backup", path("1948B"), path("guide.csv")}), 0) << err;
  EXPECT_EQ(dump_cards(folder).at(0).sell_price(), "000400");
  EXPECT_EQ(tool({"history", path("1948B"), "1a"}), 0) << err;
  EXPECT_NE(out.find("card 001A"), std::string::npos) << out;
  folder.write("guide.csv",
               "card_number,alpha_suffix,buy_price,sell_price\n1,a,3.00,4.00\n1,A,3.00,4.00\n");
  EXPECT_EQ(tool({"prices", "--no-backup", path("1948B"), path("guide.csv")}), 1);
  EXPECT_NE(err.find("line 3: card 001A is listed twice"), std::string::npos) << err;
}
