#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/card_fixtures.h"
#include "testing/terminal.h"
#include "testing/test_folder.h"

namespace {

struct ProgramsEndToEnd : ::testing::Test {
  TestFolder folder;
  void SetUp() override {
    load_cards(folder, {make_card({.number = "003",
                                   .first = "Ralph",
                                   .last = "Kiner",
                                   .code1 = "RC",
                                   .buy = "016000",
                                   .sell = "020000"}),
                        make_card({.number = "004", .first = "Johnny", .last = "Mize"})});
  }
  // A menu that does not appear is recorded but does not stop the test here: gtest's ASSERT macros
  // need a void function, and this one returns the terminal.
  std::unique_ptr<Terminal> start() {
    auto t = std::make_unique<Terminal>(std::vector<std::string>{VURN_BINARY}, folder.path());
    EXPECT_TRUE(t->wait_for(20, 5, "Team 00 Option")) << t->screen();
    return t;
  }
};

}  // namespace

TEST_F(ProgramsEndToEnd, LookUpACardChangeItsCountsAndLeave) {
  std::unique_ptr<Terminal> started = start();
  Terminal& t = *started;
  t.send("01A\r");
  ASSERT_TRUE(t.wait_for(5, 1, "Card No 000 Alpha Suffix")) << t.screen();
  EXPECT_TRUE(t.wait_for_cursor(5, 9));
  t.send("003\r");
  ASSERT_TRUE(t.wait_for(6, 33, "Kiner")) << t.screen();
  // Prices are stored in cents without a point: 016000 shows as 160.00.
  EXPECT_TRUE(t.wait_for(8, 1, "Buy  160.00   Sell  200.00"));
  EXPECT_TRUE(t.wait_for_cursor(10, 11));
  // Neither count fills its three digits, so a Tab is needed to leave each field; they are stored
  // padded, as 002 and 012.
  t.send("2\t12\tY\r");
  ASSERT_TRUE(t.wait_for(5, 9, "000")) << t.screen();
  EXPECT_TRUE(t.wait_for(20, 20, "Y"));  // the answer carries over
  EXPECT_TRUE(t.wait_for(6, 33, "     "));
  t.send("\r");
  ASSERT_TRUE(t.wait_for(20, 5, "Team 00 Option")) << t.screen();
  t.send("\r");
  EXPECT_EQ(t.wait_exit(), 0);
  const std::vector<CardRecord> cards = dump_cards(folder);
  EXPECT_EQ(cards[0].inventory(), "002");
  EXPECT_EQ(cards[0].required(), "012");
  EXPECT_EQ(cards[1].inventory(), "000");
}

TEST_F(ProgramsEndToEnd, ReportIsAppendedToThePrinterFileAndTheMenuComesBack) {
  folder.write("LPT1.PRN", "printed before\r");
  std::unique_ptr<Terminal> started = start();
  Terminal& t = *started;
  t.send("01D\r");
  // The two blanks after "Option" match only an emptied option field, not a menu that still shows
  // D.
  ASSERT_TRUE(t.wait_for(20, 5, "Team 00 Option  ")) << t.screen();
  t.send("\r");
  EXPECT_EQ(t.wait_exit(), 0);
  // The form feed follows the old text directly. Number 003 prints as 3 after two blanks, and a
  // card without a code ends at its last name.
  EXPECT_EQ(folder.read("LPT1.PRN"),
            "printed before\r"
            "\f1948 BOWMAN                ALL BY CARD NUMBER\r"
            "\n  3   Ralph       Kiner                      RC\r"
            "\n  4   Johnny      Mize\r");
}

TEST_F(ProgramsEndToEnd, EmptyCardFileSaysBadFileThenTheMenuAfterEnter) {
  std::filesystem::remove(folder / "1948B");
  std::unique_ptr<Terminal> started = start();
  Terminal& t = *started;
  t.send("01B\r");
  ASSERT_TRUE(t.wait_for(22, 1, "BAD FILE")) << t.screen();
  t.send("\r");
  ASSERT_TRUE(t.wait_for(20, 5, "Team 00 Option  ")) << t.screen();
  t.send("\r");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(folder.read("LPT1.PRN"), "");

  // On the smallest terminal the view follows the console line below line 21.
  Terminal small({VURN_BINARY}, folder.path(), 21, 63);
  ASSERT_TRUE(small.wait_for(20, 5, "Team 00 Option")) << small.screen();
  small.send("01D\r");
  ASSERT_TRUE(small.wait_for(20, 1, "BAD FILE")) << small.screen();
  small.send("\r");
  ASSERT_TRUE(small.wait_for(20, 5, "Team 00 Option  ")) << small.screen();
  EXPECT_TRUE(small.wait_for(1, 26, "Vurn's Collection Software 1.0"));
}

// A printer that cannot be used is said before the menu, with where it was
// named, and the run does not start: a file that cannot be opened for
// appending or whose folder is missing, and the card file itself.
TEST_F(ProgramsEndToEnd, PrinterThatCannotBeUsedIsSaidBeforeTheMenu) {
  const std::string before = folder.read("1948B");
  std::filesystem::create_directory(folder / "LPT1.PRN");
  const struct {
    std::vector<std::string> argv;
    const char* variable;
    const char* line;
  } cases[] = {
      {{VURN_BINARY},
       nullptr,
       "vurn: the printer file: 'LPT1.PRN': it cannot be opened for appending: Is a directory"},
      {{VURN_BINARY, "--printer", "out/LPT1.PRN"},
       nullptr,
       "vurn: --printer: 'out/LPT1.PRN': its folder out does not exist"},
      {{VURN_BINARY}, "1948B", "vurn: VURN_PRINTER: '1948B': it is the card file 1948B"},
      {{VURN_BINARY}, "lp:", "vurn: VURN_PRINTER: 'lp:' names no printer"},
  };
  for (const auto& c : cases) {
    if (c.variable != nullptr) setenv("VURN_PRINTER", c.variable, 1);
    Terminal t(c.argv, folder.path());
    EXPECT_EQ(t.wait_exit(), 2) << c.line;
    EXPECT_NE(t.output().find(c.line), std::string::npos) << t.output();
    EXPECT_EQ(t.output().find("Team 00"), std::string::npos) << c.line;
    unsetenv("VURN_PRINTER");
  }
  EXPECT_EQ(folder.read("1948B"), before);
}

// A printer pipe whose reader goes away, a pipe that nobody reads, and a file
// at the size limit: each ends the run at once with the reason and status 1,
// the terminal restored.
TEST_F(ProgramsEndToEnd, PrinterFaultsEndTheRunWithTheReasonAndTheTerminalRestored) {
  // The reason must follow the last switch back from the alternate screen, or it would vanish with
  // that screen. Since npos is the largest value, a missing reason would pass the final
  // comparison, so it is checked separately.
  const auto expect_printer_failure = [](Terminal& t, const std::string& reason) {
    EXPECT_EQ(t.wait_exit(), 1) << t.screen();
    const std::size_t restored = t.output().rfind("\x1b[?1049l");
    const std::size_t told = t.output().find("vurn: cannot print: LPT1.PRN: " + reason);
    EXPECT_NE(restored, std::string::npos);
    EXPECT_NE(told, std::string::npos) << t.output();
    EXPECT_GT(told, restored);
  };
  const std::string pipe = (folder / "LPT1.PRN").string();
  {
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Without O_NONBLOCK this open would wait for a writer. O_CLOEXEC keeps the read end out of
    // the started program, which would otherwise hold the pipe open itself.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::unique_ptr<Terminal> started = start();
    Terminal& t = *started;
    t.send("01F\r");  // the printer is open while the special code is asked for
    ASSERT_TRUE(t.wait_for(21, 40, "ENTER SPECIAL CODE")) << t.screen();
    // Closing before the prompt could make the program's open fail instead of its write, which is
    // the next case.
    close(reader);
    t.send("RC\r");
    expect_printer_failure(t, "Broken pipe");
  }
  {
    // The pipe is still there but has no reader, so a non-blocking open for writing fails at once.
    std::unique_ptr<Terminal> started = start();
    started->send("01D\r");
    expect_printer_failure(*started, "No such device or address");
  }
  std::filesystem::remove(pipe);
  {
    folder.write("LPT1.PRN", std::string(1000, 'x'));
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Only the soft limit is lowered; the hard one stays, so the old value can be put back without
    // privilege.
    rlimit limit = before;
    limit.rlim_cur = 1000;  // the program started now cannot make a file grow past this
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::unique_ptr<Terminal> started = start();
    // The running program keeps the limit it inherited, while the test can write larger files
    // again.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    started->send("01D\r");
    expect_printer_failure(*started, "File too large");
    EXPECT_EQ(folder.read("LPT1.PRN"), std::string(1000, 'x'));
  }
}

// A reader that takes nothing: the report waits on the full pipe until Ctrl-C,
// which ends the run as a stop.
TEST_F(ProgramsEndToEnd, CtrlCEndsAReportWaitingOnAFullPrinterPipe) {
  const std::string pipe = (folder / "LPT1.PRN").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // The reader must be open first, since a non-blocking open for writing fails without one.
  const int filler = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(filler, 0);
  const std::string block(4096, 'x');
  // Ends when the full pipe refuses a block: with Linux's usual 64 KiB, 16 blocks fit and the 17th
  // write returns -1.
  while (write(filler, block.data(), block.size()) > 0) {
  }
  std::unique_ptr<Terminal> started = start();
  Terminal& t = *started;
  t.send("01D\r");
  ASSERT_TRUE(t.wait_for(20, 5, "Team 01 Option D"));
  usleep(100000);  // the report is now waiting on the pipe, or about to
  t.send("\x03");
  // 130 is 128 plus SIGINT's number, 2. The reader stays open until after the exit, or the wait
  // would end as a broken pipe.
  EXPECT_EQ(t.wait_exit(), 130) << t.screen();
  EXPECT_NE(t.output().rfind("\x1b[?1049l"), std::string::npos);
  close(filler);
  close(reader);
}
