#include "tools/cardfile_tool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "testing/card_fixtures.h"
#include "testing/test_folder.h"
#include "tools/checked_output.h"
#include "tools/input_file.h"
#include "tools/tool_fixture.h"

namespace {

struct ToolTest : ToolFixture {
  // The tool with its standard output on a device that is always full.
  int tool_to_full(std::vector<std::string> args) {
    CheckedOutput full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    std::ostream o(&full);
    std::ostringstream e;
    const int status = cardfile_tool(args, o, e);
    out.clear();
    err = e.str();
    return status;
  }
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
          "UPDATE card SET rest = CAST(substr(rest, 1, 20) || 'ab1' || "
          "substr(rest, 24) AS BLOB) WHERE seq = 1;"
          "INSERT INTO card VALUES (x'30303320', 3, x'', x'', x'');");
  EXPECT_EQ(tool({"check", path("1948B")}), 1);
  EXPECT_NE(err.find("record 1, card \"001 \": a number, price or count that is not digits"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("record 3, card \"003 \": 4 bytes where a record has 100"), std::string::npos)
      << err;
  EXPECT_NE(
      err.find("a damaged card file; restore a backup over it: vurn-cardfile restore BACKUP " +
               path("1948B")),
      std::string::npos)
      << err;

  // A damaged card file is told from a file that is no card file, and each
  // message says how to recover.
  const std::string whole = folder.read("1948B");
  folder.write("cut", whole.substr(0, whole.size() - 4096));
  EXPECT_EQ(tool({"check", path("cut")}), 1);
  EXPECT_NE(err.find("check " + path("cut") + ": a damaged card file (cut short); restore a " +
                     "backup over it: vurn-cardfile restore BACKUP " + path("cut")),
            std::string::npos)
      << err;
  folder.write("junk", std::string(4096, 'x'));
  EXPECT_EQ(tool({"check", path("junk")}), 1);
  EXPECT_NE(err.find("vurn-cardfile: check " + path("junk") + ": not a card file; if it is to be " +
                     "the card file, restore a backup over it: vurn-cardfile restore --force " +
                     "BACKUP " + path("junk")),
            std::string::npos)
      << err;
  EXPECT_EQ(tool({"check", path("absent")}), 1);
}

TEST_F(ToolTest, HelpAndUsage) {
  EXPECT_EQ(tool({"--help"}), 0);
  const std::string usage = out;
  for (const char* command : {"load", "dump", "check", "prices", "summary", "wants", "trades",
                              "history", "backup", "restore"}) {
    EXPECT_EQ(tool({command, "--help"}), 0);
    EXPECT_NE(out.find(std::string("vurn-cardfile ") + command), std::string::npos);
    EXPECT_NE(usage.find(std::string("\n  ") + command + " "), std::string::npos) << command;
  }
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

TEST_F(ToolTest, OutputThatCannotBeWrittenEndsWithTheSystemsReason) {
  std::vector<CardRecord> cards;
  for (int n = 1; n <= 300; ++n) {  // more than the output buffer holds
    cards.push_back(make_card({.number = std::to_string(1000 + n).substr(1)}));
  }
  load_cards(folder, cards);
  folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,5,6\n");
  const std::string before = folder.read("1948B");
  const struct {
    std::vector<std::string> args;
    std::string command;
  } cases[] = {
      {{"dump", path("1948B")}, "dump: "},
      {{"dump", "--csv", path("1948B")}, "dump: "},
      {{"check", path("1948B")}, "check: "},
      {{"prices", "--dry-run", path("1948B"), path("guide.csv")}, "prices: "},
      {{"--help"}, ""},
      {{"--version"}, ""},
      {{"help"}, ""},
      {{"restore", "--help"}, "restore: "},
      {{"check", "--version"}, "check: "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tool_to_full(c.args), 1) << c.args[0];
    EXPECT_EQ(err, "vurn-cardfile: " + c.command + "standard output: No space left on device\n")
        << c.args[0];
  }
  EXPECT_EQ(folder.read("1948B"), before);
  // A command that failed already keeps its own status and message.
  EXPECT_EQ(tool_to_full({"check", path("absent")}), 1);
  EXPECT_TRUE(err.starts_with("vurn-cardfile: check " + path("absent") + ": ")) << err;
}

TEST_F(ToolTest, AnInputThatCannotBeReadOrHoldsNothingChangesNothing) {
  load_cards(folder, {make_card({.number = "099"})}, "existing");
  const std::string existing = folder.read("existing");
  std::filesystem::create_directory(folder / "a-folder");
  folder.write("empty", "");
  folder.write("blank", "\n\r\n");
  folder.write("header-only.csv", std::string(kHeader));
  folder.write("comments-only", "# the 1948 set\n");
  folder.write("guide-header-only.csv", "card_number,alpha_suffix,buy_price,sell_price\r\n");
  folder.write("unreadable", std::string(make_card({}).bytes()) + "\n");
  ::chmod(path("unreadable").c_str(), 0);
  // Bigger than any card file: refused at the line past the bounds, however
  // much follows it.
  folder.write("blank-lines", std::string(kMostCards + 1000, '\n') + std::string(100000, '\n'));
  folder.write("commas", std::string(make_card({}).bytes()) + "\n" + std::string(100000, ','));
  folder.write("long-guide.csv", "card_number,alpha_suffix,buy_price,sell_price\r\n" +
                                     std::string(400, '1') + "\r\n" + std::string(401, '1'));
  struct Case {
    const char* command;
    const char* input;
    const char* says;
  };
  std::vector<Case> cases = {
      {"load", "a-folder", ": Is a directory; nothing loaded"},
      {"load", "absent", ": No such file or directory; nothing loaded"},
      {"load", "empty", " holds no cards; nothing changed"},
      {"load", "blank", " holds no cards; nothing changed"},
      {"load", "header-only.csv", " holds no cards; nothing changed"},
      {"load", "comments-only", " holds no cards; nothing changed"},
      {"prices", "a-folder", ": Is a directory; nothing changed"},
      {"prices", "empty", " holds no prices; nothing changed"},
      {"prices", "guide-header-only.csv", " holds no prices; nothing changed"},
      {"load", "blank-lines",
       ": line 27974: more lines than the 26973 cards of a card file can fill"},
      {"load", "commas", ": line 2 is longer than any card's (more than 400 characters)"},
      {"prices", "blank-lines", ": line 27974: more lines than"},
      {"prices", "long-guide.csv", ": line 3 is longer than any card's"},
  };
  // Root reads a file whatever its permissions say.
  if (geteuid() != 0) {
    cases.push_back({"load", "unreadable", ": Permission denied; nothing loaded"});
    cases.push_back({"prices", "unreadable", ": Permission denied; nothing changed"});
  }
  for (const Case& c : cases) {
    const std::string says = path(c.input) + c.says;
    if (std::string(c.command) == "load") {
      EXPECT_EQ(tool({"load", path("new"), path(c.input)}), 1) << c.input;
      EXPECT_NE(err.find(says), std::string::npos) << err;
      EXPECT_FALSE(std::filesystem::exists(folder / "new")) << c.input;
      EXPECT_EQ(tool({"load", "--replace", path("existing"), path(c.input)}), 1) << c.input;
    } else {
      EXPECT_EQ(tool({"prices", path("existing"), path(c.input)}), 1) << c.input;
    }
    EXPECT_NE(err.find(says), std::string::npos) << err;
    EXPECT_EQ(folder.read("existing"), existing) << c.input;
  }
}

TEST_F(ToolTest, InputsAsSpreadsheetsAndPeopleMakeThem) {
  const std::string bom = "\xEF\xBB\xBF";
  folder.write("bom.csv",
               bom + kHeader + "1,,Bob,Elliott,,,1,2,0,0\r\n3,,Ted,Williams,,,1,2,0,0\r\n");
  ASSERT_EQ(tool({"load", path("1948B"), path("bom.csv")}), 0) << err;
  EXPECT_EQ(out, "loaded 2 cards into " + path("1948B") + "\n");
  folder.write("fixed", std::string(make_card({.number = "005"}).bytes()) + "\n\n");
  ASSERT_EQ(tool({"load", path("from-fixed"), path("fixed")}), 0) << err;
  EXPECT_EQ(out, "loaded 1 card into " + path("from-fixed") + "\n");
  folder.write("guide.csv", bom +
                                "# the 2027 edition\n# in dollars\n"
                                "card_number,alpha_suffix,buy_price,sell_price\n1,,5,6\n");
  ASSERT_EQ(tool({"prices", path("1948B"), path("guide.csv")}), 0) << err;
  EXPECT_TRUE(out.starts_with("card 001: buy 1.00 -> 5.00, sell 2.00 -> 6.00\n")) << out;
  EXPECT_NE(out.find("\n1 card changed; "), std::string::npos) << out;

  const std::string header(kHeader);
  const struct {
    const char* command;
    std::string input;
    const char* says;
  } cases[] = {
      {"load", "Card_Number" + header.substr(11),
       "line 1: 'Card_Number' where 'card_number' is expected"},
      {"load", "# two columns\ncard_number,alpha_suffix\n",
       "line 2: the header ends where 'first_name' is expected"},
      {"load", header.substr(0, header.size() - 1) + ",spare,extra\n",
       "line 1: 'extra' where the header should end"},
      {"load", header + "1,,Bob," + std::string(40, 'x') + ",,,1,1,0,0\n",
       "line 2, field last_name: \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" is longer than 20"},
      {"load", header + "1,,Bob," + std::string(100000, 'x') + ",,,1,1,0,0\n",
       "line 2 is longer than any card's"},
      {"load", "card_number;alpha_suffix;first_name\n",
       "line 1: 'card_number;alpha_suffix;first_n...'"},
      {"prices", "card_number,alpha_suffix,buy,sell\n1,,5,6\n",
       "line 1: 'buy' where 'buy_price' is expected"},
      {"prices", "card_number,alpha_suffix,buy_price,sell_price\n\x01\x02,,5,6\n",
       "line 2: card_number \"\\x01\\x02\" is not"},
  };
  const std::string before = folder.read("1948B");
  for (const auto& c : cases) {
    folder.write("in", c.input);
    if (std::string(c.command) == "load") {
      EXPECT_EQ(tool({"load", "--replace", path("1948B"), path("in")}), 1) << c.says;
    } else {
      EXPECT_EQ(tool({"prices", path("1948B"), path("in")}), 1) << c.says;
    }
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_LT(err.size(), 300u);
  }
  EXPECT_EQ(folder.read("1948B"), before);
}

TEST_F(ToolTest, ReadingCommandsWorkOnAFileTheUserMayOnlyRead) {
  // As root the file is opened for writing all the same; the commands must
  // still leave it as it was.
  load_cards(folder, {make_card({.number = "001", .inventory = "001", .required = "001"})});
  ::chmod(path("1948B").c_str(), 0444);
  const std::string before = folder.read("1948B");
  ASSERT_EQ(tool({"check", path("1948B")}), 0) << err;
  EXPECT_EQ(out, path("1948B") + ": 1 card, 1 copy held, 1 copy wanted, card file version 2\n" +
                     path("1948B") + ": sound\n");
  ASSERT_EQ(tool({"dump", path("1948B")}), 0) << err;
  EXPECT_EQ(out.size(), 101u);
  EXPECT_EQ(folder.read("1948B"), before);
}

TEST_F(ToolTest, ANewCardFileAppearsOnlyWhole) {
  folder.write("in", std::string(make_card({}).bytes()) + "\n");
  EXPECT_EQ(tool({"load", path("no-folder/1948B"), path("in")}), 1);
  EXPECT_NE(err.find("cannot create: No such file or directory; nothing loaded"), std::string::npos)
      << err;
  folder.write("1948B", "");  // an empty file is a card file still to be made
  ASSERT_EQ(tool({"load", path("1948B"), path("in")}), 0) << err;
  EXPECT_EQ(dump_cards(folder).size(), 1u);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"1948B", "in"}));
}
