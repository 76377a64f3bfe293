#include "tools/cardfile_tool.h"

#include <gtest/gtest.h>

#include <sstream>

#include "testing/card_fixtures.h"
#include "testing/test_folder.h"

namespace {

struct ToolTest : ::testing::Test {
  TestFolder folder;
  std::string out;
  std::string err;

  int tool(std::vector<std::string> args) {
    std::ostringstream o;
    std::ostringstream e;
    const int status = cardfile_tool(args, o, e);
    out = o.str();
    err = e.str();
    return status;
  }
  std::string path(const std::string& name) const { return (folder / name).string(); }
};

constexpr const char* kHeader =
    "card_number,alpha_suffix,first_name,last_name,special_code_1,special_code_2,"
    "buy_price,sell_price,inventory,required\n";

}  // namespace

TEST_F(ToolTest, ShippedSetLoadsAndRoundTripsInBothFormats) {
  ASSERT_EQ(tool({"load", path("1948B"), SHIPPED_SET}), 0) << err;
  const std::vector<CardRecord> cards = dump_cards(folder);
  ASSERT_EQ(cards.size(), 48u);
  EXPECT_EQ(cards[35].card_number(), "036");
  EXPECT_EQ(cards[35].last_name().substr(0, 7), "Musial ");
  std::string rookies;
  for (const CardRecord& c : cards) {
    if (c.special_code_1() == "RC  ") rookies += std::string(c.card_number()) + " ";
  }
  EXPECT_EQ(rookies, "003 006 008 012 018 036 038 047 ");

  for (const char* format : {"fixed", "csv"}) {
    ASSERT_EQ(std::string(format) == "csv" ? tool({"dump", "--csv", path("1948B")})
                                           : tool({"dump", path("1948B")}),
              0);
    folder.write("dump", out);
    const std::string copy = std::string("copy-") + format;
    ASSERT_EQ(tool({"load", path(copy), path("dump")}), 0) << format << err;
    EXPECT_EQ(dump_cards(folder, copy), cards) << format;
  }
}

TEST_F(ToolTest, CsvFieldsAreNormalisedAndQuotingWorks) {
  folder.write("in.csv", std::string(kHeader) +
                             "7,A,\"Jo, \"\"Jr\"\"\",Smith,RC,,12.5,3,0,999\r\n"
                             "12,,Bob,Feller,,,.05,9999.99,10,1\n");
  ASSERT_EQ(tool({"load", path("1948B"), path("in.csv")}), 0) << err;
  const std::vector<CardRecord> cards = dump_cards(folder);
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].bytes().substr(0, 61),
            "007AJo, \"Jr\"   Smith               RC      001250000300000999");
  EXPECT_EQ(cards[1].bytes().substr(43, 18), "000005999999010001");
  ASSERT_EQ(tool({"dump", "--csv", path("1948B")}), 0);
  EXPECT_NE(out.find("7,A,\"Jo, \"\"Jr\"\"\",Smith,RC,,12.50,3.00,0,999,\r\n"), std::string::npos)
      << out;
}

TEST_F(ToolTest, BadLinesRefuseTheWholeLoad) {
  const std::string good_fixed = std::string(make_card({.number = "001"}).bytes()) + "\n";
  struct Case {
    std::string input;
    const char* says;
  } cases[] = {
      {good_fixed + "002 short\n", "line 2: 9 characters"},
      {good_fixed + std::string(make_card({.number = "0x2"}).bytes()) + "\n",
       "line 2, field card_number"},
      {good_fixed + std::string(make_card({.inventory = "1 2"}).bytes()) + "\n",
       "line 2, field inventory"},
      {good_fixed + good_fixed, "line 2, field card_number: card 001 is there already"},
      {std::string(make_card({.number = "000"}).bytes()) + "\n", "line 1, field card_number: 000"},
      {std::string(make_card({.first = "Jos\xc3\xa9"}).bytes()) + "\n", "printable ASCII"},
      {std::string(kHeader) + "1,,Bob,Elliott,,,1,1,0,0\n1,,Bob,Again,,,1,1,0,0\n",
       "line 3, field card_number"},
      {std::string(kHeader) + "1,,Bob,Elliott,,,12.345,1,0,0\n", "line 2, field buy_price"},
      {std::string(kHeader) + "1,,Bob,Elliott,,,10000,1,0,0\n", "line 2, field buy_price"},
      {std::string(kHeader) + "1,,Bob,Elliott,,,1,1,1000,0\n", "line 2, field inventory"},
      {std::string(kHeader) + "1,AB,Bob,Elliott,,,1,1,0,0\n", "line 2, field alpha_suffix"},
      {std::string(kHeader) + "1,,Bob,Elliott,TOOLONG,,1,1,0,0\n", "field special_code_1"},
      {std::string(kHeader) + "1000,,Bob,Elliott,,,1,1,0,0\n", "line 2, field card_number"},
      {std::string(kHeader) + "1,,Bob,Elliott,,,1,1,0\n", "line 2: 9 fields"},
      {std::string(kHeader) + "1,,\"Bob,Elliott,,,1,1,0,0\n", "never closed"},
  };
  load_cards(folder, {make_card({.number = "099"})}, "existing");
  const std::string existing = folder.read("existing");
  for (const Case& c : cases) {
    folder.write("in", c.input);
    EXPECT_EQ(tool({"load", path("new"), path("in")}), 1) << c.says;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(folder / "new")) << c.says;
    EXPECT_EQ(tool({"load", "--replace", path("existing"), path("in")}), 1);
    EXPECT_EQ(folder.read("existing"), existing) << c.says;
  }
}

TEST_F(ToolTest, ReplaceIsNeededForAFileThatHoldsCards) {
  load_cards(folder, {make_card({.number = "001"}), make_card({.number = "002"})});
  folder.write("in", std::string(make_card({.number = "005"}).bytes()) + "\n");
  EXPECT_EQ(tool({"load", path("1948B"), path("in")}), 1);
  EXPECT_NE(err.find("--replace"), std::string::npos);
  EXPECT_EQ(dump_cards(folder).size(), 2u);
  ASSERT_EQ(tool({"load", "--replace", path("1948B"), path("in")}), 0) << err;
  const std::vector<CardRecord> cards = dump_cards(folder);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].card_number(), "005");

  std::filesystem::create_directory(folder / "a-folder");
  EXPECT_EQ(tool({"load", path("a-folder"), path("in")}), 1);
  EXPECT_TRUE(std::filesystem::is_directory(folder / "a-folder"));

  folder.write("other", "not a card file");
  EXPECT_EQ(tool({"load", "--replace", path("other"), path("in")}), 1);
  EXPECT_NE(err.find("not a card file"), std::string::npos);
  EXPECT_EQ(folder.read("other"), "not a card file");
}

TEST_F(ToolTest, CheckCountsASoundFileAndListsProblems) {
  load_cards(folder, {make_card({.number = "001", .inventory = "002", .required = "005"}),
                      make_card({.number = "002", .inventory = "001", .required = "000"})});
  EXPECT_EQ(tool({"check", path("1948B")}), 0) << err;
  EXPECT_NE(out.find("2 cards, 3 copies held, 5 copies wanted"), std::string::npos) << out;

  run_sql(folder / "1948B",
          "PRAGMA ignore_check_constraints = ON;"
          "UPDATE card SET record = CAST(substr(record, 1, 55) || 'ab1' || "
          "substr(record, 59) AS BLOB) WHERE seq = 1;"
          "INSERT INTO card (record) VALUES (x'30303320');");
  EXPECT_EQ(tool({"check", path("1948B")}), 1);
  EXPECT_NE(err.find("record 1, card \"001 \": a number, price or count that is not digits"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("record 3, card \"003 \": 4 bytes where a record has 100"), std::string::npos)
      << err;

  folder.write("junk", std::string(4096, 'x'));
  EXPECT_EQ(tool({"check", path("junk")}), 1);
  EXPECT_NE(err.find("vurn-cardfile: check " + path("junk") + ": not a card file"),
            std::string::npos);
  EXPECT_EQ(tool({"check", path("absent")}), 1);
}

TEST_F(ToolTest, HelpAndUsage) {
  for (const char* command :
       {"load", "dump", "check", "prices", "summary", "wants", "trades", "history"}) {
    EXPECT_EQ(tool({command, "--help"}), 0);
    EXPECT_NE(out.find(std::string("vurn-cardfile ") + command), std::string::npos);
  }
  EXPECT_EQ(tool({"--help"}), 0);
  EXPECT_EQ(tool({}), 2);
  EXPECT_EQ(tool({"frobnicate"}), 2);
  EXPECT_EQ(tool({"load", "only-one"}), 2);
  EXPECT_EQ(tool({"dump", "--frobnicate", "x"}), 2);
  EXPECT_NE(err.find("dump: unknown option --frobnicate"), std::string::npos) << err;
  for (std::vector<std::string> version :
       {std::vector<std::string>{"--version"}, std::vector<std::string>{"check", "--version"}}) {
    EXPECT_EQ(tool(version), 0);
    EXPECT_TRUE(out.starts_with("vurn-cardfile 1.")) << out;
  }
}

TEST_F(ToolTest, OptionsGoBeforeOrAfterTheOperandsAndDoubleDashEndsThem) {
  load_cards(folder, {make_card({.number = "001"})});
  ASSERT_EQ(tool({"dump", path("1948B"), "--csv"}), 0) << err;
  const std::string after = out;
  ASSERT_EQ(tool({"dump", "--csv", path("1948B")}), 0) << err;
  EXPECT_EQ(out, after);
  EXPECT_TRUE(out.starts_with("card_number,")) << out;
  // After "--", a name that begins with a dash is a card file, not an option.
  std::filesystem::copy_file(folder / "1948B", folder / "--csv");
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  const int status = tool({"dump", "--", "--csv"});
  std::filesystem::current_path(was);
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(out, std::string(make_card({.number = "001"}).bytes()) + "\n");
}

TEST_F(ToolTest, PricesOfANewGuideChangeOnlyThePrices) {
  load_cards(folder, {make_card({.number = "003",
                                 .buy = "016000",
                                 .sell = "020000",
                                 .inventory = "002",
                                 .spare = "kept"}),
                      make_card({.number = "003", .suffix = "A"}), make_card({.number = "004"})});
  const std::vector<CardRecord> before = dump_cards(folder);
  folder.write("guide.csv",
               "card_number,alpha_suffix,buy_price,sell_price\r\n"
               "3,,170,210.5\r\n3,A,1.00,2.00\r\n");
  ASSERT_EQ(tool({"prices", "--dry-run", path("1948B"), path("guide.csv")}), 0) << err;
  EXPECT_NE(out.find("card 003: buy 160.00 -> 170.00, sell 200.00 -> 210.50"), std::string::npos)
      << out;
  EXPECT_NE(out.find("1 card would change"), std::string::npos) << out;
  EXPECT_EQ(dump_cards(folder), before);

  ASSERT_EQ(tool({"prices", path("1948B"), path("guide.csv")}), 0) << err;
  std::vector<CardRecord> expected = before;
  expected[0].set_buy_price("017000");
  expected[0].set_sell_price("021050");
  EXPECT_EQ(dump_cards(folder), expected);
}

TEST_F(ToolTest, PricesWithABadRowOrAnUnknownCardChangeNothing) {
  load_cards(folder, {make_card({.number = "003"}), make_card({.number = "004"})});
  const std::string before = folder.read("1948B");
  folder.write("guide.csv",
               "card_number,alpha_suffix,buy_price,sell_price\n"
               "3,,1,2\n"
               "5,,1,2\n"
               "4,,12.345,2\n"
               "3,,1,2\n"
               "x,,1,2\n");
  EXPECT_EQ(tool({"prices", path("1948B"), path("guide.csv")}), 1);
  for (const char* named :
       {"line 3: card 005 is not in the card file", "line 4: buy_price",
        "line 5: card 003 is listed twice", "line 6: card_number", "nothing changed"}) {
    EXPECT_NE(err.find(named), std::string::npos) << named << "\n" << err;
  }
  EXPECT_EQ(folder.read("1948B"), before);
  folder.write("guide.csv", "card_number,buy_price\n3,1\n");
  EXPECT_EQ(tool({"prices", path("1948B"), path("guide.csv")}), 1);
  EXPECT_NE(err.find("line 1: 'buy_price' where 'alpha_suffix' is expected"), std::string::npos)
      << err;
}
