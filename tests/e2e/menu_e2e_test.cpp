#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "testing/terminal.h"
#include "testing/test_folder.h"

namespace {

struct MenuEndToEnd : ::testing::Test {
  TestFolder folder;
  Terminal run(int lines = 25, int columns = 80) {
    return Terminal({VURN_BINARY}, folder.path(), lines, columns);
  }
};

int run_plain(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exit status of a shell command and what it wrote on standard error.
std::pair<int, std::string> run_for_stderr(const std::string& command) {
  std::string err;
  FILE* p = ::popen(("{ " + command + "; } 2>&1").c_str(), "r");
  if (p == nullptr) return {-1, err};
  char buffer[256];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) err.append(buffer, n);
  const int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

}  // namespace

TEST_F(MenuEndToEnd, DrawsTheMenuAndAnswersAnInvalidOption) {
  Terminal t = run();
  ASSERT_TRUE(t.wait_for(20, 5, "Team 00 Option")) << t.screen();
  EXPECT_TRUE(t.wait_for(1, 26, "Vurn's Collection Software 1.0"));
  EXPECT_TRUE(t.wait_for(4, 1, "01 1948 Bowman"));
  EXPECT_TRUE(t.wait_for(19, 20, "E=All by Last Nane"));
  EXPECT_TRUE(t.wait_for_cursor(20, 10));
  t.send("01X\r");
  ASSERT_TRUE(t.wait_for(21, 40, "INVALID OPTION")) << t.screen();
  EXPECT_TRUE(t.wait_for_cursor(21, 60));
  t.send("\r");
  ASSERT_TRUE(t.wait_for(20, 5, "Team 00 Option  ")) << t.screen();
  t.send("\r");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST_F(MenuEndToEnd, UnlistedOptionEndsWithAMissingProgram) {
  Terminal t = run();
  ASSERT_TRUE(t.wait_for(20, 5, "Team 00"));
  t.send("01~\r");
  EXPECT_EQ(t.wait_exit(), 1);
  EXPECT_NE(t.output().find("\nFailed to find program ADDDAN"), std::string::npos);
}

TEST_F(MenuEndToEnd, WaitsForATerminalLargeEnoughAndRedrawsOnResize) {
  Terminal t = run(15, 50);
  ASSERT_TRUE(t.wait_for_text("of at least 21 lines")) << t.screen();
  t.resize(25, 80);
  ASSERT_TRUE(t.wait_for(20, 5, "Team 00 Option")) << t.screen();
  t.resize(21, 63);
  ASSERT_TRUE(t.wait_for(1, 26, "Vurn's Collection Software 1.0")) << t.screen();
  EXPECT_TRUE(t.wait_for(20, 5, "Team 00 Option"));
  t.send("\r");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST_F(MenuEndToEnd, SignalsAndCtrlCEndTheRunAndRestoreTheTerminal) {
  const std::pair<int, int> cases[] = {{SIGTERM, 143}, {SIGHUP, 129}, {SIGINT, 130}, {0, 130}};
  // On the menu, and on the notice of a terminal too small for it.
  for (const bool small : {false, true}) {
    for (const auto& [signal_number, status] : cases) {
      Terminal t = small ? run(10, 40) : run();
      if (small) {
        ASSERT_TRUE(t.wait_for(6, 1, "Ctrl-C ends the run.")) << t.screen();
      } else {
        ASSERT_TRUE(t.wait_for(20, 5, "Team 00"));
      }
      if (signal_number == 0) {
        t.send("\x03");  // Ctrl-C
      } else {
        t.signal(signal_number);
      }
      EXPECT_EQ(t.wait_exit(), status) << signal_number << (small ? " on the notice" : "");
      // Leaving the alternate screen is the last thing the restored terminal sees.
      EXPECT_NE(t.output().rfind("\x1b[?1049l"), std::string::npos) << signal_number;
    }
  }
}

TEST_F(MenuEndToEnd, TerminalThatCannotPlaceTheCursorIsRefused) {
  const struct {
    const char* term;
    const char* message;
  } cases[] = {
      {"dumb", "vurn: the terminal 'dumb' cannot place the cursor"},
      {"no-such-terminal", "vurn: TERM names no terminal type known here: 'no-such-terminal'"},
      {"", "vurn: TERM is not set; set it to the type of this terminal, such as xterm"},
  };
  for (const auto& c : cases) {
    Terminal t({VURN_BINARY}, folder.path(), 25, 80, c.term);
    EXPECT_EQ(t.wait_exit(), 2) << c.term;
    EXPECT_EQ(t.screen().find("Team"), std::string::npos) << c.term;
    EXPECT_NE(t.output().find(c.message), std::string::npos) << c.term << ": " << t.output();
  }
}

TEST_F(MenuEndToEnd, EscapeSequenceSplitByASlowLinkIsStillOneKey) {
  // Up as the terminal's keypad mode sends it, and as many terminals send it anyway.
  for (const char* rest_of_up : {"OA", "[A"}) {
    Terminal t = run();
    ASSERT_TRUE(t.wait_for(20, 5, "Team 00"));
    t.send("01\x1b");                        // the full team code moves on to the option
    usleep(60000);                           // the rest of Up comes late, as over a slow link
    t.send(std::string(rest_of_up) + "\r");  // back to the team code: the option stays blank
    ASSERT_TRUE(t.wait_for(21, 40, "INVALID OPTION")) << rest_of_up << "\n" << t.screen();
    t.send("\r");
    ASSERT_TRUE(t.wait_for(20, 5, "Team 00 Option  "));
    t.send("\r");
    EXPECT_EQ(t.wait_exit(), 0);
  }
}

TEST(VurnCommandLine, HelpVersionAndUsageErrors) {
  const std::string vurn = VURN_BINARY;
  EXPECT_EQ(run_plain(vurn + " --help | grep -q 1948B"), 0);
  EXPECT_EQ(run_plain(vurn + " -h | grep -q 'Usage: vurn'"), 0);
  EXPECT_EQ(run_plain(vurn + " --version | grep -q '^vurn 1.0'"), 0);
  EXPECT_EQ(run_plain(vurn + " </dev/null >/dev/null 2>&1"), 2);     // not a terminal
  EXPECT_EQ(run_plain(vurn + " -- </dev/null >/dev/null 2>&1"), 2);  // "--" alone: a run
  // A help or version text that cannot be written is a failure, with the reason.
  for (const char* option : {"--help", "--version"}) {
    const auto [status, err] = run_for_stderr(vurn + " " + option + " >/dev/full");
    EXPECT_EQ(status, 1) << option;
    EXPECT_EQ(err, "vurn: standard output: No space left on device\n") << option;
  }
  // Into a pipe whose reader has gone, as in "vurn --help | true", too.
  for (const char* option : {"--help", "--version"}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    const auto [status, err] = run_for_stderr(vurn + " " + option + " >&" + std::to_string(fds[1]));
    close(fds[1]);
    EXPECT_EQ(status, 1) << option;
    EXPECT_EQ(err, "vurn: standard output: Broken pipe\n") << option;
  }
  // A usage error is one line, then where to read more.
  const struct {
    const char* args;
    const char* line;
  } errors[] = {{"--bogus", "vurn: unknown option '--bogus'\n"},
                {"-x", "vurn: unknown option '-x'\n"},
                {"1948B", "vurn: unexpected argument '1948B'\n"},
                {"-- --help", "vurn: unexpected argument '--help'\n"},
                {"--printer", "vurn: option '--printer' needs an argument\n"}};
  for (const auto& e : errors) {
    const auto [status, err] = run_for_stderr(vurn + " " + e.args + " >/dev/null");
    EXPECT_EQ(status, 2) << e.args;
    EXPECT_EQ(err, std::string(e.line) + "Try 'vurn --help' for more information.\n") << e.args;
  }
}
