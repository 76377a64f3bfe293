/*
 * These tests run the tool's load command, and dump, prices, summary and check beside it, on files
 * in a scratch folder. A test writes an input, runs the tool, then compares the exit status, the
 * texts in out and err, and the folder's contents. Each run replaces out and err, so a dump that
 * serves as a later input is written to a file or copied before the next run. Where a test asserts
 * that nothing changed, it compares bytes or a snapshot from folder.files(), which has to be taken
 * after the test's own inputs are written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "testing/card_fixtures.h"
#include "testing/file_size_limit.h"
#include "testing/raw_sql.h"
#include "testing/test_folder.h"
#include "testing/tool_fixture.h"
#include "testing/unprivileged.h"

namespace {

// It adds nothing to ToolFixture; deriving a type gives the tests below their own suite name,
// LoadTest.
struct LoadTest : ToolFixture {};

// SOURCE_DIR comes from the build, so the fixtures are found whatever directory the tests run in.
const std::filesystem::path kFixtures = std::filesystem::path(SOURCE_DIR) / "tests" / "fixtures";

// These are the ten columns an input must have. An eleventh, spare, may follow, and dump --csv
// writes it, so rows made from this header are one field shorter than dumped ones.
constexpr const char* kHeader =
    "card_number,alpha_suffix,first_name,last_name,special_code_1,special_code_2,"
    "buy_price,sell_price,inventory,required\n";

}  // namespace

TEST_F(LoadTest, ShippedSetLoadsAndRoundTripsInBothFormats) {
  // ASSERT, not EXPECT: the indexing below is valid just when the load worked and gave 48 cards.
  ASSERT_EQ(tool({"load", path("1948B"), SHIPPED_SET}), 0) << err;
  const std::vector<CardRecord> cards = dump_cards(folder);
  ASSERT_EQ(cards.size(), 48u);
  // The index counts from zero and the set is in number order, so card 036 stands at 35.
  EXPECT_EQ(cards[35].card_number(), "036");
  // Names come back padded with blanks to their full width. Taking seven characters checks that a
  // blank follows Musial, and so that the name ends there.
  EXPECT_EQ(cards[35].last_name().substr(0, 7), "Musial ");
  std::string rookies;
  for (const CardRecord& c : cards) {
    // The code is compared with its padding, as the field is four characters wide; a bare "RC"
    // would match no card.
    if (c.special_code_1() == "RC  ") rookies += std::string(c.card_number()) + " ";
  }
  EXPECT_EQ(rookies, "003 006 008 012 018 036 038 047 ");

  // Each format goes once round: dump the card file, load that text into a new file, and compare
  // the records with the first ones. A field that either direction dropped or altered would show
  // as a difference.
  for (const char* format : {"fixed", "csv"}) {
    ASSERT_EQ(std::string(format) == "csv" ? tool({"dump", "--csv", path("1948B")})
                                           : tool({"dump", path("1948B")}),
              0);
    // This must come before the next run of the tool, which puts its own message in out.
    folder.write("dump", out);
    const std::string copy = std::string("copy-") + format;
    ASSERT_EQ(tool({"load", path(copy), path("dump")}), 0) << format << err;
    EXPECT_EQ(dump_cards(folder, copy), cards) << format;
  }
}

TEST_F(LoadTest, CsvFieldsAreNormalisedAndQuotingWorks) {
  // The two rows end differently, one in CRLF and one in a bare LF, and both must be read. The
  // first name is quoted because it holds a comma, and its doubled quotes stand for single ones.
  folder.write("in.csv", std::string(kHeader) +
                             "7,A,\"Jo, \"\"Jr\"\"\",Smith,RC,,12.5,3,0,999\r\n"
                             "12,,Bob,Feller,,,.05,9999.99,10,1\n");
  ASSERT_EQ(tool({"load", path("1948B"), path("in.csv")}), 0) << err;
  const std::vector<CardRecord> cards = dump_cards(folder);
  ASSERT_EQ(cards.size(), 2u);
  // The 61 bytes are number 3, suffix 1, first name 11, last name 20, two codes of 4, two prices
  // of 6 and two counts of 3. Prices are held in cents without a point: 12.5 becomes 001250 and 3
  // becomes 000300. The name Jo, "Jr" has 8 characters and gets 3 blanks.
  EXPECT_EQ(cards[0].bytes().substr(0, 61),
            "007AJo, \"Jr\"   Smith               RC      001250000300000999");
  // The prices start at byte 43, after 3+1+11+20+4+4. So .05 gives 000005, 9999.99 gives 999999,
  // the largest price six digits hold, and the counts 10 and 1 give 010 and 001.
  EXPECT_EQ(cards[1].bytes().substr(43, 18), "000005999999010001");
  ASSERT_EQ(tool({"dump", "--csv", path("1948B")}), 0);
  // Dumping undoes the padding: 007 is written as 7, 12.5 as 12.50, and quotes are doubled again.
  // The comma before the line end is the empty spare column.
  EXPECT_NE(out.find("7,A,\"Jo, \"\"Jr\"\"\",Smith,RC,,12.50,3.00,0,999,\r\n"), std::string::npos)
      << out;
}

TEST_F(LoadTest, BadLinesRefuseTheWholeLoad) {
  const std::string good_fixed = std::string(make_card({.number = "001"}).bytes()) + "\n";
  // Each input has one fault, and says is a part of the message it must give. The limits follow
  // from the record: 10000 dollars needs seven digits of cents, and 1000 copies need four digits
  // where three fit. The literal for the name with \xb1 is split before its last letter, because a
  // hex escape takes in the hex digits that follow it, and a is one.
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
      {std::string(make_card({.first = "Jos\xc3\xa9"}).bytes()) + "\n",
       "line 1, field first_name: \"Jos\\xC3\\xA9\" holds a character outside printable ASCII"},
      {std::string(kHeader) + "1,,Bob,Pe\xc3\xb1"
                              "a,,,1,1,0,0\n",
       "line 2, field last_name: \"Pe\\xC3\\xB1"
       "a\" holds a character outside printable ASCII"},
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
      // A quoted field goes on over its line's end, and is refused for it.
      {std::string(kHeader) + "1,,\"Bob\r\nby\",Elliott,,,1,1,0,0\n",
       "line 2, field first_name: \"Bob\\x0D\\x0Aby\" holds a character outside printable ASCII"},
      {std::string(kHeader) + "1,,\"" + std::string(100, 'x') + "\n" + std::string(100, 'x') +
           "\",Elliott,,,1,1,0,0\n",
       "line 2, field first_name: \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" is longer than 11"},
      // A quote that is never closed is what is wrong, whatever comes before it.
      {std::string(kHeader) + "1,,Bob,Elliott,,,x,1,0,0\n\"2,,Ted\n3\n", "line 3: a quoted"},
      {"card_number,x\n1\n\"", "line 3: a quoted field is never closed"},
  };
  // The file already there holds card 099, which none of the inputs has, so a partly done
  // replacement could not look like the old contents.
  load_cards(folder, {make_card({.number = "099"})}, "existing");
  const std::string existing = folder.read("existing");
  // Each input is tried twice: into a new file, which must not come into being, and over the
  // existing one with --replace, which must keep its bytes.
  for (const Case& c : cases) {
    folder.write("in", c.input);
    EXPECT_EQ(tool({"load", path("new"), path("in")}), 1) << c.says;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(folder / "new")) << c.says;
    EXPECT_EQ(tool({"load", "--replace", path("existing"), path("in")}), 1);
    // The raw bytes are compared, not the cards, so a rewrite that kept the same cards would fail
    // too.
    EXPECT_EQ(folder.read("existing"), existing) << c.says;
  }
}

TEST_F(LoadTest, AnInputOfManyBlocksIsReadWhole) {
  // About 130 KB in each format, so that lines run over the ends of blocks.
  std::vector<CardRecord> cards;
  std::string fixed;
  // Three digits allow 999 numbers at most, so each number is used twice, with a blank suffix and
  // with Q. That gives 1300 cards, and shows that number and suffix together tell cards apart.
  for (int n = 1; n <= 650; ++n) {
    for (const char* suffix : {" ", "Q"}) {
      // Three digits and the closing zero byte; n stays at 650 or below, so nothing is cut off.
      char number[4];
      std::snprintf(number, sizeof number, "%03d", n);
      cards.push_back(
          make_card({.number = number, .suffix = suffix, .last = "Name" + std::to_string(n)}));
      fixed += std::string(cards.back().bytes()) + "\r\n";
    }
  }
  folder.write("fixed", fixed);
  ASSERT_EQ(tool({"load", path("from-fixed"), path("fixed")}), 0) << err;
  // The vectors are compared in order, so a card lost, doubled or moved at the end of a block
  // would show.
  EXPECT_EQ(dump_cards(folder, "from-fixed"), cards);
  ASSERT_EQ(tool({"dump", "--csv", path("from-fixed")}), 0) << err;
  folder.write("all.csv", out);
  ASSERT_EQ(tool({"load", path("from-csv"), path("all.csv")}), 0) << err;
  EXPECT_EQ(out, "loaded 1300 cards into " + path("from-csv") + "\n");
  EXPECT_EQ(dump_cards(folder, "from-csv"), cards);
  folder.write("twice.csv", folder.read("all.csv") + "650,Q,,,,,1,1,0,0,\n");
  EXPECT_EQ(tool({"load", path("again"), path("twice.csv")}), 1);
  EXPECT_NE(err.find("line 1302, field card_number: card 650Q is there already"), std::string::npos)
      << err;
}

TEST_F(LoadTest, ReplaceIsNeededForAFileThatHoldsCards) {
  load_cards(folder, {make_card({.number = "001"}), make_card({.number = "002"})});
  folder.write("in", std::string(make_card({.number = "005"}).bytes()) + "\n");
  // Without --replace the load is refused, and the message has to name the option that would allow
  // it. The two old cards must still be there.
  EXPECT_EQ(tool({"load", path("1948B"), path("in")}), 1);
  EXPECT_NE(err.find("--replace"), std::string::npos);
  EXPECT_EQ(dump_cards(folder).size(), 2u);
  ASSERT_EQ(tool({"load", "--replace", path("1948B"), path("in")}), 0) << err;
  const std::vector<CardRecord> cards = dump_cards(folder);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].card_number(), "005");

  // A folder under the card file's name must be refused and left standing.
  std::filesystem::create_directory(folder / "a-folder");
  EXPECT_EQ(tool({"load", path("a-folder"), path("in")}), 1);
  EXPECT_TRUE(std::filesystem::is_directory(folder / "a-folder"));

  // The option --replace covers cards, not files of other kinds: a file that is not a card file is
  // refused even with it, and keeps its text.
  folder.write("other", "not a card file");
  EXPECT_EQ(tool({"load", "--replace", path("other"), path("in")}), 1);
  EXPECT_NE(err.find("not a card file"), std::string::npos);
  EXPECT_EQ(folder.read("other"), "not a card file");
}

TEST_F(LoadTest, InputsAsSpreadsheetsAndPeopleMakeThem) {
  // The UTF-8 byte order mark, which spreadsheets may put before the first column's name. Unless
  // it is skipped, the header would not match.
  const std::string bom = "\xEF\xBB\xBF";
  folder.write("bom.csv",
               bom + kHeader + "1,,Bob,Elliott,,,1,2,0,0\r\n3,,Ted,Williams,,,1,2,0,0\r\n");
  ASSERT_EQ(tool({"load", path("1948B"), path("bom.csv")}), 0) << err;
  EXPECT_EQ(out, "loaded 2 cards into " + path("1948B") + "\n");
  // The second line end makes an empty last line, which must not count as a card or as a short
  // record.
  folder.write("fixed", std::string(make_card({.number = "005"}).bytes()) + "\n\n");
  ASSERT_EQ(tool({"load", path("from-fixed"), path("fixed")}), 0) << err;
  EXPECT_EQ(out, "loaded 1 card into " + path("from-fixed") + "\n");
  // A price guide has its own four columns and may open with lines that start with #. Card 003 is
  // not in it, so exactly one of the two cards changes, from the prices 1 and 2 that bom.csv gave
  // it.
  folder.write("guide.csv", bom +
                                "# the 2027 edition\n# in dollars\n"
                                "card_number,alpha_suffix,buy_price,sell_price\n1,,5,6\n");
  ASSERT_EQ(tool({"prices", path("1948B"), path("guide.csv")}), 0) << err;
  EXPECT_NE(out.find("\ncard 001: buy 1.00 -> 5.00, sell 2.00 -> 6.00\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("\n1 card changed; "), std::string::npos) << out;

  // The cases cut this up: substr(11) drops the 11 letters of card_number to put another spelling
  // there, and dropping the last character takes off the line end so that more columns can follow.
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
  // Taken after the prices were changed, as that is the state the refused commands below must
  // leave.
  const std::string before = folder.read("1948B");
  for (const auto& c : cases) {
    folder.write("in", c.input);
    // The card file holds cards by now, so load needs --replace to get as far as reading the
    // input; prices works on the cards there and is given no such option.
    if (std::string(c.command) == "load") {
      EXPECT_EQ(tool({"load", "--replace", path("1948B"), path("in")}), 1) << c.says;
    } else {
      EXPECT_EQ(tool({"prices", path("1948B"), path("in")}), 1) << c.says;
    }
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    // Input text must not flood the message: one case has a name of 100000 characters, which would
    // go far over 300 if it were quoted whole.
    EXPECT_LT(err.size(), 300u);
  }
  EXPECT_EQ(folder.read("1948B"), before);
}

TEST_F(LoadTest, ANewCardFileAppearsOnlyWhole) {
  // The input is written before the snapshot is taken, so a difference found later comes from the
  // load.
  folder.write("in", std::string(make_card({}).bytes()) + "\n");
  // A card file that cannot be made says the system's reason, and leaves no file.
  std::filesystem::create_directory(folder / "read-only");
  ::chmod((folder / "read-only").c_str(), 0555);
  // Root is not stopped by permission bits, so the read-only case runs without root. A name of 240
  // characters fits Linux's usual limit of 255 and fails at creating, while one of 300 fails
  // already at opening. The limit of 1024 bytes makes a write fail after the creation has begun.
  struct Case {
    std::string card_file;
    const char* says;
    bool without_root = false;
    rlim_t file_size_limit = RLIM_INFINITY;
  } const cases[] = {
      {"no-folder/1948B", "cannot create: No such file or directory; nothing loaded"},
      {"read-only/1948B", "cannot create: Permission denied; nothing loaded", true},
      {std::string(240, 'x'), "cannot create: File name too long; nothing loaded"},
      {std::string(300, 'x'), "cannot open: File name too long; nothing loaded"},
      {"1948B", "cannot create: disk I/O error: File too large; nothing loaded", false, 1024},
  };
  const auto before = folder.files();
  for (const Case& c : cases) {
    ToolRun run;
    int status = 0;
    {
      // The limit is held in a block of its own, so that it ends before the checks and the next
      // case.
      const FileSizeLimit limit(c.file_size_limit);
      status = c.without_root
                   ? tool_without_root(run, {"load", path(c.card_file), path("in")}, folder)
                   : run({"load", path(c.card_file), path("in")});
    }
    EXPECT_EQ(status, 1) << c.says;
    // The whole message is compared, so any further text on err would fail the test as well.
    EXPECT_EQ(run.err, "vurn-cardfile: load " + path(c.card_file) + ": " + c.says + "\n");
    EXPECT_EQ(folder.files(), before) << c.says;
  }
  // The folder has to go, or it would be among the names listed at the end.
  std::filesystem::remove(folder / "read-only");
  folder.write("1948B", "");  // an empty file is a card file still to be made
  ASSERT_EQ(tool({"load", path("1948B"), path("in")}), 0) << err;
  EXPECT_EQ(dump_cards(folder).size(), 1u);
  std::vector<std::string> names;
  // The folder itself is listed, so a journal or a temporary file left by the load would show. The
  // order of such a listing is unspecified, hence the sort.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"1948B", "in"}));
}

TEST_F(LoadTest, ADryRunSaysWhatWouldChangeAndChangesNotAByte) {
  // A card file of version 1, which a load would upgrade: a dry run may not.
  std::filesystem::copy_file(kFixtures / "1948B-version-1", folder / "1948B");
  const auto before = folder.files();
  ASSERT_EQ(tool({"dump", "--csv", path("1948B")}), 0) << err;
  // A copy, since the next run replaces out and the text is edited here first.
  std::string csv = out;
  // Card 036 gets two more copies, card 006 goes, card 099 comes.
  csv.replace(csv.find("36,,Ted,Williams,RC,,125.00,250.00,1,2"), 38,
              "36,,Ted,Williams,RC,,125.00,250.00,3,2");
  const std::size_t berra = csv.find("6,,Yogi");
  // The count runs from the start of the row to its line end, plus 1 for the line end itself;
  // otherwise an empty line would stay.
  csv.erase(berra, csv.find('\n', berra) + 1 - berra);
  folder.write("cards.csv", csv + "99,,New,Card,,,1.00,2.00,1,1,\n");
  // The totals follow from the three edits. Held goes up by 2 for card 036 and 1 for card 099, so
  // 9 -> 12; wanted loses one with card 006 and gains one with 099. The value grows by 2 x 250.00
  // and 2.00, to 2,262.00. The cost falls by 400.00 for card 006, no longer wanted, and by 125.00
  // for the copy of 036 that was lacking, to 560.00.
  const std::string changes =
      "card 006 removed: Yogi Berra, held 0, wanted 1, buy 400.00, sell 750.00\n"
      "card 036 changed: held 1 -> 3\n"
      "card 099 added: New Card, held 1, wanted 1, buy 1.00, sell 2.00\n"
      "cards 8 -> 8: 1 added, 1 removed, 1 changed, 6 unchanged\n"
      "copies held 9 -> 12, copies wanted 13 -> 13\n"
      "value at selling prices 1,760.00 -> 2,262.00, cost to complete 1,085.00 -> 560.00\n";
  // Taken anew because cards.csv has been added since the first snapshot.
  const auto after_the_csv = folder.files();

  ASSERT_EQ(tool({"load", "--dry-run", "--replace", path("1948B"), path("cards.csv")}), 0) << err;
  EXPECT_EQ(out, changes + "8 cards would be loaded into " + path("1948B") +
                     "; nothing changed (dry run)\n");
  EXPECT_EQ(err, "");
  // Without --replace the load would be refused, and the dry run says so.
  EXPECT_EQ(tool({"load", "--dry-run", path("1948B"), path("cards.csv")}), 1);
  EXPECT_NE(err.find("it holds cards already (give --replace to replace them)"), std::string::npos)
      << err;
  // Into a file that is not there, every card is added; the file is not made.
  ASSERT_EQ(tool({"load", "--dry-run", path("new"), path("cards.csv")}), 0) << err;
  EXPECT_NE(out.find("card 099 added: New Card, held 1, wanted 1, buy 1.00, sell 2.00\n"
                     "cards 0 -> 8: 8 added, 0 removed, 0 changed, 0 unchanged\n"
                     "copies held 0 -> 12, copies wanted 0 -> 13\n"),
            std::string::npos)
      << out;
  // One comparison covers all three dry runs, the refused one too: no upgrade of the old card
  // file, no backup, and no file named new.
  EXPECT_EQ(folder.files(), after_the_csv);

  // The load itself does what its dry run said.
  ASSERT_EQ(tool({"load", "--replace", "--no-backup", path("1948B"), path("cards.csv")}), 0) << err;
  ASSERT_EQ(tool({"summary", "--csv", path("1948B")}), 0) << err;
  // The summary must show the 12 copies held that the dry run foretold.
  EXPECT_NE(out.find(",12,"), std::string::npos) << out;
  EXPECT_NE(before, folder.files());
}

TEST_F(LoadTest, ALoadThatWouldChangeNothingWritesNothingAndKeepsNoBackup) {
  load_cards(folder, {make_card({.number = "001"}), make_card({.number = "002"})});
  ASSERT_EQ(tool({"dump", path("1948B")}), 0) << err;
  // Loading a file's own dump is the plainest load that changes nothing.
  folder.write("same", out);
  const auto before = folder.files();
  const std::string holds = "the card file holds these 2 cards already, in this order: ";
  ASSERT_EQ(tool({"load", "--replace", path("1948B"), path("same")}), 0) << err;
  EXPECT_EQ(out, holds + "nothing changed, and no backup was kept\n");
  EXPECT_EQ(err, "");
  // The snapshot holds names and contents, so this rules out both a rewritten card file and a new
  // backup.
  EXPECT_EQ(folder.files(), before);
  ASSERT_EQ(tool({"load", "--replace", "--dry-run", path("1948B"), path("same")}), 0) << err;
  EXPECT_NE(out.find(holds + "the load would change nothing and keep no backup\n"),
            std::string::npos)
      << out;
}

TEST_F(LoadTest, ADryRunNamesTheFirstFiftyCardsThatChangeAndCountsTheRest) {
  // The callback could alter each card; here it does nothing, so that a second call with the same
  // arguments yields the same cards to edit.
  load_cards(folder, numbered_cards(60, [](int, CardSpec&) {}));
  std::vector<CardRecord> cards = numbered_cards(60, [](int, CardSpec&) {});
  // Card 001 gets another name, codes, counts and prices; 002 only a spare byte.
  cards[0].set(card_layout::first_name, "Ann");
  cards[0].set(card_layout::last_name, "Other");
  cards[0].set(card_layout::special_code_1, "RC");
  // Prices are set as six digits of cents: 000999 is the 9.99 that the output shows.
  cards[0].set_buy_price("000999");
  cards[0].set_sell_price("001999");
  cards[0].set_inventory("007");
  cards[1].set(card_layout::spare, "x");
  std::string fixed;
  for (const CardRecord& c : cards) fixed += std::string(c.bytes()) + "\n";
  folder.write("changed", fixed);

  ASSERT_EQ(tool({"load", "--dry-run", "--replace", path("1948B"), path("changed")}), 0) << err;
  // Nothing may come before the first changed card, so the start of out is checked.
  EXPECT_TRUE(out.starts_with("card 001 changed: name "));
  EXPECT_NE(out.find(" -> Ann Other, codes none -> RC, held "), std::string::npos) << out;
  EXPECT_NE(out.find("buy 1.00 -> 9.99, sell"), std::string::npos) << out;
  EXPECT_NE(out.find("card 002 changed: its spare field\n"), std::string::npos) << out;

  // The same cards in another order change only the write order.
  std::vector<CardRecord> reversed = numbered_cards(60, [](int, CardSpec&) {});
  std::reverse(reversed.begin(), reversed.end());
  fixed.clear();
  for (const CardRecord& c : reversed) fixed += std::string(c.bytes()) + "\n";
  folder.write("reversed", fixed);
  ASSERT_EQ(tool({"load", "--dry-run", "--replace", path("1948B"), path("reversed")}), 0) << err;
  // With no card changed the output opens with the totals. The order still counts as a change, and
  // has its own line.
  EXPECT_TRUE(
      out.starts_with("cards 60 -> 60: 0 added, 0 removed, 0 changed, 60 unchanged\n"
                      "the write order changes\n"))
      << out;

  // Loaded into a new file, all 60 would be added: 50 are named.
  ASSERT_EQ(tool({"load", "--dry-run", path("new"), path("changed")}), 0) << err;
  EXPECT_NE(out.find("card 050 added: "), std::string::npos) << out;
  // Since 50 cards are named at most, 051 must not appear at all; the 10 left over are counted,
  // and the total still says 60.
  EXPECT_EQ(out.find("card 051"), std::string::npos) << out;
  EXPECT_NE(out.find("\nand 10 more cards\ncards 0 -> 60: 60 added,"), std::string::npos) << out;
}

// Over a card file whose records are damaged but whose structure is sound, of
// which no backup can be made, the load keeps the file aside as it is, byte
// for byte, says where, and loads; its dry run says it would. With
// --no-backup nothing is kept.
TEST_F(LoadTest, ALoadOverADamagedRecordKeepsTheFileAsItIsAside) {
  load_cards(folder, {make_card({.number = "001"}), make_card({.number = "002"})});
  ASSERT_EQ(tool({"dump", path("1948B")}), 0) << err;
  // The good cards are saved before the damage, so that there is something to load over the
  // damaged file.
  folder.write("cards", out);
  // The SQL goes round the tool and cuts the second card's record to 60 bytes. The database stays
  // readable, while the record is too short to be a card.
  run_sql(folder / "1948B", "UPDATE card SET record = substr(record, 1, 60) WHERE seq = 2");
  const auto damaged = folder.files();

  ASSERT_EQ(tool({"load", "--dry-run", "--replace", path("1948B"), path("cards")}), 0) << err;
  EXPECT_NE(out.find("would keep the damaged card file as it is in " + path("1948B") +
                     ".damaged-TIME, as no backup can be made of it\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(folder.files(), damaged);

  ASSERT_EQ(tool({"load", "--replace", path("1948B"), path("cards")}), 0) << err;
  const std::string kept = "kept the damaged card file as it was in ";
  ASSERT_TRUE(out.starts_with(kept)) << out;
  // The path runs from the end of the fixed words to the first line end; find counts from the
  // start of out, so the prefix's length is taken off.
  const std::string aside = out.substr(kept.size(), out.find('\n') - kept.size());
  EXPECT_TRUE(aside.starts_with(path("1948B") + ".damaged-")) << aside;
  // read() takes a name within the folder, so the path is reduced to its last part. The contents
  // must equal the damaged file's, taken before the load.
  EXPECT_EQ(folder.read(std::filesystem::path(aside).filename().string()), damaged.at("1948B"));
  EXPECT_TRUE(out.ends_with("\nloaded 2 cards into " + path("1948B") + "\n")) << out;
  EXPECT_FALSE(std::filesystem::exists(folder / "1948B.backups"));
  ASSERT_EQ(tool({"check", path("1948B")}), 0) << out << err;

  // Without a backup nothing is kept aside.
  std::filesystem::remove(aside);
  // The load before this one made the file whole, so it has to be damaged again.
  run_sql(folder / "1948B", "UPDATE card SET record = substr(record, 1, 60) WHERE seq = 2");
  ASSERT_EQ(tool({"load", "--replace", "--no-backup", path("1948B"), path("cards")}), 0) << err;
  EXPECT_EQ(out, "loaded 2 cards into " + path("1948B") + "\n");
  // Just the card file and the input remain, so neither a copy set aside nor a backup was made.
  EXPECT_EQ(folder.files().size(), 2U);
}
