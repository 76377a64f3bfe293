/*
 * Runs cardfile_tool inside the test process and compares its exit status, its two output streams
 * and the files it leaves with what is expected. The card files and inputs are made in `folder`,
 * and a run through tool() or tool_to_full() leaves its text in the fixture's `out` and `err`, so
 * these must be read before the next run replaces them. Failures are checked as closely as
 * successes: many tests keep the bytes of the card file or the folder's listing from before a run
 * and compare them afterwards. Most messages are matched word for word, so a change of wording in
 * the tool needs a change here.
 */
#include "tools/cardfile_tool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "testing/card_fixtures.h"
#include "testing/test_folder.h"
#include "testing/tool_fixture.h"
#include "tools/checked_output.h"
#include "tools/input_file.h"

namespace {

// Adds to the shared fixture a run whose output cannot be written, with the result left in the
// same `out` and `err` that tool() fills.
struct ToolTest : ToolFixture {
  // The tool with its standard output on a device that is always full.
  int tool_to_full(std::vector<std::string> args) {
    // The buffer is declared before the stream that points to it, so that it outlives the stream.
    CheckedOutput full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    std::ostream o(&full);
    std::ostringstream e;
    const int status = cardfile_tool(args, o, e);
    // Nothing written to the full device can be captured, so the text of an earlier run is
    // dropped; otherwise a test could match stale output.
    out.clear();
    err = e.str();
    return status;
  }
};

// The heading line of a CSV of cards. It ends in a newline, so a test can append rows to it, or
// write it alone as a file that holds no cards.
constexpr const char* kHeader =
    "card_number,alpha_suffix,first_name,last_name,special_code_1,special_code_2,"
    "buy_price,sell_price,inventory,required\n";

}  // namespace

TEST_F(ToolTest, CheckCountsASoundFileAndListsProblems) {
  // Card 001 holds 2 and wants 5, card 002 holds 1 and wants 0: 2 + 1 = 3 copies held and 5 + 0 =
  // 5 wanted. The extra copy of 002 does not lower the count wanted.
  load_cards(folder, {make_card({.number = "001", .inventory = "002", .required = "005"}),
                      make_card({.number = "002", .inventory = "001", .required = "000"})});
  EXPECT_EQ(tool({"check", path("1948B")}), 0) << err;
  EXPECT_NE(out.find("2 cards, 3 copies held, 5 copies wanted"), std::string::npos) << out;

  // Bytes 56 to 58 are replaced by three others, so record 1 keeps its length of 100 and fails
  // only for its content. The cast is needed because || gives text in SQLite. The second statement
  // adds card "003 " with a record of just those 4 bytes, which fails for its length.
  run_sql(folder / "1948B",
          "UPDATE card SET record = CAST(substr(record, 1, 55) || 'ab1' || "
          "substr(record, 59) AS BLOB) WHERE seq = 1;"
          "INSERT INTO card VALUES (x'30303320', 3, x'30303320');");
  EXPECT_EQ(tool({"check", path("1948B")}), 1);
  EXPECT_NE(err.find("record 1, card \"001 \": a number, price or count that is not digits"),
            std::string::npos)
      << err;
  // Both faults come from the same run, so the check must go on after the first bad record.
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
  // The last 4096 bytes are cut off while the beginning stays intact, so the file can still be
  // recognised as a card file, though a damaged one.
  folder.write("cut", whole.substr(0, whole.size() - 4096));
  EXPECT_EQ(tool({"check", path("cut")}), 1);
  EXPECT_NE(err.find("check " + path("cut") + ": a damaged card file (cut short); restore a " +
                     "backup over it: vurn-cardfile restore BACKUP " + path("cut")),
            std::string::npos)
      << err;
  folder.write("junk", std::string(4096, 'x'));
  EXPECT_EQ(tool({"check", path("junk")}), 1);
  // Here the advice contains --force, which the advice for a damaged card file does not.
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
                              "missing", "history", "backup", "restore", "pdf"}) {
    // These runs give no operands and still end with 0: --help is answered before the operands are
    // counted.
    EXPECT_EQ(tool({command, "--help"}), 0);
    EXPECT_NE(out.find(std::string("vurn-cardfile ") + command), std::string::npos);
    // The newline and two spaces in front tie the match to the start of a line in the command
    // list, so a command's name elsewhere in the text does not count.
    EXPECT_NE(usage.find(std::string("\n  ") + command + " "), std::string::npos) << command;
  }
  EXPECT_EQ(tool({}), 2);
  EXPECT_EQ(tool({"load", "only-one"}), 2);
  // A bad option is quoted as vurn quotes it.
  const struct {
    std::vector<std::string> args;
    std::string line;
  } bad_options[] = {
      {{"dump", "--frobnicate", "x"}, "dump: unknown option '--frobnicate'"},
      {{"dump", "-x", "y"}, "dump: unknown option '-x'"},
      {{"dump", "--csv=yes", "x"}, "dump: option '--csv' takes no argument"},
      {{"pdf", "a", "b", "--paper"}, "pdf: option '--paper' needs an argument"},
      {{"--bogus"}, "unknown option '--bogus'"},
  };
  // The hint names the command whose option was wrong. '--bogus' stands where a command would, so
  // there the hint is for the general help.
  for (const auto& b : bad_options) {
    EXPECT_EQ(tool(b.args), 2) << b.line;
    EXPECT_EQ(err, "vurn-cardfile: " + b.line + "\nTry 'vurn-cardfile" +
                       (b.args[0] == "--bogus" ? "" : " " + b.args[0]) +
                       " --help' for more information.\n");
  }
  EXPECT_EQ(tool({"frobnicate"}), 2);
  EXPECT_EQ(err,
            "vurn-cardfile: unknown command frobnicate\n"
            "Try 'vurn-cardfile --help' for more information.\n");
  for (std::vector<std::string> version :
       {std::vector<std::string>{"--version"}, std::vector<std::string>{"check", "--version"}}) {
    EXPECT_EQ(tool(version), 0);
    // Only the major version is compared, so a new minor version does not break the test.
    EXPECT_TRUE(out.starts_with("vurn-cardfile 1.")) << out;
  }
}

TEST_F(ToolTest, OptionsGoBeforeOrAfterTheOperandsAndDoubleDashEndsThem) {
  load_cards(folder, {make_card({.number = "001"})});
  ASSERT_EQ(tool({"dump", path("1948B"), "--csv"}), 0) << err;
  const std::string after = out;
  ASSERT_EQ(tool({"dump", "--csv", path("1948B")}), 0) << err;
  EXPECT_EQ(out, after);
  // Equal outputs would also result if --csv were ignored in both places; the heading line shows
  // that it took effect.
  EXPECT_TRUE(out.starts_with("card_number,")) << out;
  // After "--", a name that begins with a dash is a card file, not an option.
  std::filesystem::copy_file(folder / "1948B", folder / "--csv");
  // The operand has to be exactly "--csv" with no folder in front, so the tool must run inside the
  // test folder. The old folder is set again before the first check, so that later tests start
  // where they expect to.
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  const int status = tool({"dump", "--", "--csv"});
  std::filesystem::current_path(was);
  EXPECT_EQ(status, 0) << err;
  // The plain record and a newline, without the CSV heading: the second "--csv" was taken as a
  // file name.
  EXPECT_EQ(out, std::string(make_card({.number = "001"}).bytes()) + "\n");
}

TEST_F(ToolTest, OutputThatCannotBeWrittenEndsWithTheSystemsReason) {
  std::vector<CardRecord> cards;
  for (int n = 1; n <= 300; ++n) {  // more than the output buffer holds
    // Adding 1000 and dropping the first digit keeps the zeros in front: 7 becomes "1007" and then
    // "007".
    cards.push_back(make_card({.number = std::to_string(1000 + n).substr(1)}));
  }
  load_cards(folder, cards);
  folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,5,6\n");
  const std::string before = folder.read("1948B");
  // `command` is what stands before "standard output" in the message. It is empty where no command
  // was given, as with --help, --version and help.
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
    // The 300 records make about 30,000 bytes, so that dump fails while it is still writing. The
    // version line is short enough to stay in the buffer until the end, so there the failure shows
    // only at the final flush.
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
  // The third argument names the card file, which here stands for one that already has cards to
  // lose.
  load_cards(folder, {make_card({.number = "099"})}, "existing");
  const std::string existing = folder.read("existing");
  std::filesystem::create_directory(folder / "a-folder");
  folder.write("empty", "");
  // One blank line for each kind of line end, \n and \r\n; neither counts as a card.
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
  // A bad line before them does not hide the bounds: the input is judged whole.
  folder.write("bad-then-long", "002 short\n" + std::string(401, 'x') + "\n");
  folder.write("bad-then-many.csv", "card_number,alpha_suffix,buy_price,sell_price\nx,,1,2\n" +
                                        std::string(kMostCards + 1000, '\n'));
  // `says` is the text that must follow the input's path in the message.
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
      {"load", "bad-then-long", ": line 2 is longer than any card's"},
      {"prices", "bad-then-many.csv", ": line 27974: more lines than"},
  };
  // Root reads a file whatever its permissions say.
  if (geteuid() != 0) {
    cases.push_back({"load", "unreadable", ": Permission denied; nothing loaded"});
    cases.push_back({"prices", "unreadable", ": Permission denied; nothing changed"});
  }
  for (const Case& c : cases) {
    const std::string says = path(c.input) + c.says;
    if (std::string(c.command) == "load") {
      // load is tried on two targets: a new card file, which must not come into being, and with
      // --replace an existing one, which must keep its bytes.
      EXPECT_EQ(tool({"load", path("new"), path(c.input)}), 1) << c.input;
      EXPECT_NE(err.find(says), std::string::npos) << err;
      EXPECT_FALSE(std::filesystem::exists(folder / "new")) << c.input;
      EXPECT_EQ(tool({"load", "--replace", path("existing"), path(c.input)}), 1) << c.input;
    } else {
      EXPECT_EQ(tool({"prices", path("existing"), path(c.input)}), 1) << c.input;
    }
    // For load this checks the message of the second run, the one with --replace; that of the
    // first was checked above.
    EXPECT_NE(err.find(says), std::string::npos) << err;
    EXPECT_EQ(folder.read("existing"), existing) << c.input;
  }
}

TEST_F(ToolTest, ReadingCommandsWorkOnAFileTheUserMayOnlyRead) {
  // As root the file is opened for writing all the same; the commands must
  // still leave it as it was.
  load_cards(folder, {make_card({.number = "001", .inventory = "001", .required = "001"})});
  ::chmod(path("1948B").c_str(), 0444);
  const std::string before = folder.read("1948B");
  ASSERT_EQ(tool({"check", path("1948B")}), 0) << err;
  // The whole output is compared, so the singular forms "1 card" and "1 copy" are tested too.
  EXPECT_EQ(out, path("1948B") + ": 1 card, 1 copy held, 1 copy wanted, card file version 4\n" +
                     path("1948B") + ": sound\n");
  ASSERT_EQ(tool({"dump", path("1948B")}), 0) << err;
  // One record of 100 bytes and its newline.
  EXPECT_EQ(out.size(), 101u);
  EXPECT_EQ(folder.read("1948B"), before);
}

TEST_F(ToolTest, ACommandOnACardFileThatIsNotThereSaysSoAndMakesNone) {
  load_cards(folder, {make_card({.number = "001"})});
  folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,5,6\n");
  const std::string absent = path("absent");
  const std::vector<std::vector<std::string>> runs = {
      {"dump", absent},
      {"dump", "--csv", absent},
      {"check", absent},
      {"summary", absent},
      {"wants", absent},
      {"trades", absent},
      {"history", absent},
      {"backup", absent, path("backup")},
      {"prices", absent, path("guide.csv")},
      {"prices", "--dry-run", absent, path("guide.csv")},
  };
  // The listing is compared after each run, which catches an empty card file made at `absent` as
  // well as a started backup.
  const auto before = folder.files();
  for (const std::vector<std::string>& args : runs) {
    EXPECT_EQ(tool(args), 1) << args[0];
    // The commands word this in two ways, and both are accepted; in each the path stands directly
    // before the reason.
    EXPECT_TRUE(err.ends_with(absent + ": cannot open: no such file\n") ||
                err.ends_with(absent + ": no such file\n"))
        << err;
    EXPECT_EQ(folder.files(), before) << args[0];
  }
  // For restore the missing file is the first operand, the backup, while the message begins with
  // the card file that would have been overwritten.
  EXPECT_EQ(tool({"restore", absent, path("1948B")}), 1);
  EXPECT_EQ(err, "vurn-cardfile: restore " + path("1948B") + ": " + absent +
                     ": no such file; nothing changed\n");
}

// A card file where the input goes, as when the operands are swapped, is
// named as the operand that looks wrong, and nothing is read or changed.
TEST_F(ToolTest, ACardFileWhereTheInputGoesIsNamedWithTheOrderOfTheOperands) {
  load_cards(folder, {make_card({.number = "001"})});
  folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,5,6\n");
  folder.write("cards.csv", std::string(kHeader) + "1,,Bob,Elliott,,,1,1,0,0\n");
  const std::string card_file = path("1948B");
  // In the first two cases the operands are swapped, and the message gives the command in the
  // right order. In the third a card file stands in both places, where swapping would not help, so
  // no order is suggested.
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"prices", path("guide.csv"), card_file},
       "vurn-cardfile: prices " + path("guide.csv") + ": " + card_file +
           " is a card file, not a price guide; the card file comes first: vurn-cardfile prices " +
           card_file + " " + path("guide.csv") + "; nothing changed\n"},
      {{"load", "--replace", path("cards.csv"), card_file},
       "vurn-cardfile: load " + path("cards.csv") + ": " + card_file +
           " is a card file, not cards to load (records or CSV); the card file comes first: "
           "vurn-cardfile load " +
           card_file + " " + path("cards.csv") + "; nothing loaded\n"},
      {{"load", "--replace", card_file, card_file},
       "vurn-cardfile: load " + card_file + ": " + card_file +
           " is a card file, not cards to load (records or CSV); nothing loaded\n"},
  };
  // The listing shows that no file was added or removed, and the bytes that the card file itself
  // was not rewritten.
  const auto before = folder.files();
  const std::string cards = folder.read("1948B");
  for (const auto& c : cases) {
    EXPECT_EQ(tool(c.args), 1) << c.says;
    EXPECT_EQ(err, c.says);
    EXPECT_EQ(folder.files(), before);
    EXPECT_EQ(folder.read("1948B"), cards);
  }
}
