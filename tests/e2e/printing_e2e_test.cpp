#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "testing/card_fixtures.h"
#include "testing/print_server.h"
#include "testing/terminal.h"
#include "testing/test_folder.h"

namespace {

// Three pages of cards, so that the stream holds form feeds inside it.
std::vector<CardRecord> three_pages() {
  std::vector<CardRecord> cards;
  for (int n = 1; n <= 120; ++n) {
    cards.push_back(make_card({.number = std::to_string(1000 + n).substr(1),
                               .last = "Name" + std::to_string(n),
                               .code1 = n % 3 ? "" : "RC"}));
  }
  return cards;
}

struct Printing : ::testing::Test {
  TestFolder cards;
  TestFolder server_folder;
  PrintServer server{server_folder};

  void SetUp() override {
    if (geteuid() != 0) {
      GTEST_SKIP() << "SKIPPED LOUDLY: a CUPS server of the test's own needs root; run as root "
                      "(as CI does) to print to a real print queue";
    }
    ASSERT_TRUE(std::filesystem::exists(kCupsd))
        << kCupsd << " is missing: make unit-test installs cups-daemon";
    ASSERT_TRUE(server.start()) << server.log();
    setenv("CUPS_SERVER", server.socket().c_str(), 1);
    unsetenv("VURN_PRINTER");
    load_cards(cards, three_pages());
  }
  void TearDown() override {
    unsetenv("CUPS_SERVER");
    unsetenv("VURN_PRINTER");
    unsetenv("VURN_PRINT_TIMEOUT");
  }

  // Runs one report from the menu and leaves; the exit status. `on_menu`
  // runs once the menu is up.
  int print(const std::vector<std::string>& options, const std::string& option_keys,
            std::string* output = nullptr, const std::function<void()>& on_menu = nullptr) {
    std::vector<std::string> argv{VURN_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    Terminal t(argv, cards.path());
    EXPECT_TRUE(t.wait_for(20, 5, "Team 00 Option")) << t.screen();
    if (on_menu) on_menu();
    t.send("01" + option_keys + "\r");
    if (t.wait_for(20, 5, "Team 00 Option  ")) t.send("\r");
    const int status = t.wait_exit();
    if (output != nullptr) *output = t.output();
    return status;
  }
};

}  // namespace

TEST_F(Printing, AReportToAPrintQueueIsTheStreamOfThePrinterFile) {
  ASSERT_EQ(print({}, "D"), 0);
  const std::string file = cards.read("LPT1.PRN");
  ASSERT_EQ(std::count(file.begin(), file.end(), '\f'), 3);

  setenv("VURN_PRINTER", "lp:nosuch", 1);  // the option wins over the variable
  ASSERT_EQ(print({"--printer", "lp:capture"}, "D"), 0);
  EXPECT_EQ(server.received(), file);
  EXPECT_EQ(server.title(), "vurn AD: ALL BY CARD NUMBER");
  EXPECT_EQ(cards.read("LPT1.PRN"), file);  // nothing more went to the file

  server.forget_the_job();
  setenv("VURN_PRINTER", "lp", 1);  // the server's default queue
  ASSERT_EQ(print({}, "E"), 0);
  const std::string by_name = server.received();  // waits for the job, which the title comes with
  EXPECT_EQ(server.title(), "vurn AE: ALL BY LAST NAME");
  EXPECT_EQ(std::count(by_name.begin(), by_name.end(), '\n'), 120);
}

// A queue that refuses the job and a server that has gone by the time of the
// report: each ends the run with the destination and the reason, status 1,
// the terminal restored, and the card file as it was.
TEST_F(Printing, AQueueThatCannotPrintEndsTheRunWithTheServersReason) {
  const std::string before = cards.read("1948B");
  const auto expect_failure = [&](const std::string& destination, const std::string& reason,
                                  const std::function<void()>& on_menu = nullptr) {
    std::string output;
    EXPECT_EQ(print({"--printer", destination}, "D", &output, on_menu), 1) << destination;
    const std::size_t restored = output.rfind("\x1b[?1049l");
    const std::size_t told = output.find("vurn: cannot print: " + destination + " on " +
                                         server.socket() + ": " + reason);
    EXPECT_NE(told, std::string::npos) << output;
    EXPECT_GT(told, restored);
    EXPECT_EQ(cards.read("1948B"), before);
  };
  expect_failure("lp:closed", "Destination \"closed\" is not accepting jobs.");
  expect_failure("lp:capture", "no print server answers there", [&] { server.stop(); });
  EXPECT_FALSE(std::filesystem::exists(cards / "LPT1.PRN"));
}

// The job is sent after the menu is drawn again: a server that answers late
// holds up no report, and one that refuses the job is told at the next
// screen, with the same words, status 1 and the terminal restored.
TEST_F(Printing, TheJobIsSentAfterTheMenuAndItsFailureIsToldAtTheNextScreen) {
  const std::string before = cards.read("1948B");
  {
    Terminal t({VURN_BINARY, "--printer", "lp:capture"}, cards.path());
    ASSERT_TRUE(t.wait_for(20, 5, "Team 00 Option")) << t.screen();
    server.pause();
    t.send("01D\r");
    ASSERT_TRUE(t.wait_for(20, 5, "Team 00 Option  ")) << t.screen();
    server.resume();
    t.send("\r");
    EXPECT_EQ(t.wait_exit(), 0);
    const std::string job = server.received();
    EXPECT_EQ(std::count(job.begin(), job.end(), '\f'), 3);
  }
  Terminal t({VURN_BINARY, "--printer", "lp:closed"}, cards.path());
  ASSERT_TRUE(t.wait_for(20, 5, "Team 00 Option")) << t.screen();
  t.send("01D\r");
  ASSERT_TRUE(t.wait_for(20, 5, "Team 00 Option  ")) << t.screen();
  for (int i = 0;
       i < 100 &&
       server_folder.read("log/access_log").find("Create-Job server-error-not-accepting-jobs") ==
           std::string::npos;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the refusal reaches vurn
  t.send("01A\r");
  EXPECT_EQ(t.wait_exit(), 1);
  const std::size_t told = t.output().find("vurn: cannot print: lp:closed on " + server.socket() +
                                           ": Destination \"closed\" is not accepting jobs.");
  EXPECT_NE(told, std::string::npos) << t.output();
  EXPECT_GT(told, t.output().rfind("\x1b[?1049l"));
  EXPECT_EQ(t.output().find("Card No"), std::string::npos) << "the lookup was drawn";
  EXPECT_EQ(cards.read("1948B"), before);
}

// The queue is looked up before the menu: one that the server does not have,
// or a server that does not answer, is said there with where it was named.
TEST_F(Printing, AQueueThatCannotBeUsedIsSaidBeforeTheMenu) {
  const auto expect_refused = [&](const std::vector<std::string>& options,
                                  const std::string& line) {
    std::vector<std::string> argv{VURN_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    Terminal t(argv, cards.path());
    EXPECT_EQ(t.wait_exit(), 2) << line;
    EXPECT_NE(t.output().find(line), std::string::npos) << t.output();
    EXPECT_EQ(t.output().find("Team 00"), std::string::npos) << line;
  };
  const std::string on_server = " on " + server.socket() + ": ";
  expect_refused({"--printer", "lp:nosuch"},
                 "vurn: --printer: lp:nosuch" + on_server + "The printer or class does not exist.");
  setenv("VURN_PRINTER", "lp:nosuch", 1);
  expect_refused({}, "vurn: VURN_PRINTER: lp:nosuch" + on_server);
  server.stop();
  expect_refused({}, "vurn: VURN_PRINTER: lp:nosuch" + on_server + "no print server answers there");
}

// A server that takes the connection and never answers, before the menu or
// during a report (a stopped cupsd), is given up after VURN_PRINT_TIMEOUT
// seconds with that reason; Ctrl-C and SIGTERM end any such wait at once.
TEST_F(Printing, ASilentServerIsGivenUpAfterTheTimeoutAndAStopEndsTheWait) {
  const std::string before = cards.read("1948B");
  // A socket that takes connections and reads nothing.
  const std::string silent = (server_folder / "silent.sock").string();
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  silent.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 16), 0);
  setenv("CUPS_SERVER", silent.c_str(), 1);
  setenv("VURN_PRINT_TIMEOUT", "2", 1);
  {
    Terminal t({VURN_BINARY, "--printer", "lp:capture"}, cards.path());
    EXPECT_EQ(t.wait_exit(), 2);
    EXPECT_NE(t.output().find("vurn: --printer: lp:capture on " + silent +
                              ": the print server did not answer for 2 seconds"),
              std::string::npos)
        << t.output();
  }
  unsetenv("VURN_PRINT_TIMEOUT");  // 30 seconds, longer than the test waits for the end
  {
    Terminal t({VURN_BINARY, "--printer", "lp"}, cards.path());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t.send("\x03");
    EXPECT_EQ(t.wait_exit(), 130);
  }
  close(listener);
  setenv("CUPS_SERVER", server.socket().c_str(), 1);

  setenv("VURN_PRINT_TIMEOUT", "2", 1);
  std::string output;
  EXPECT_EQ(print({"--printer", "lp:capture"}, "D", &output, [&] { server.pause(); }), 1);
  server.resume();
  const std::size_t told = output.find("vurn: cannot print: lp:capture on " + server.socket() +
                                       ": the print server did not answer for 2 seconds");
  EXPECT_NE(told, std::string::npos) << output;
  EXPECT_GT(told, output.rfind("\x1b[?1049l"));
  unsetenv("VURN_PRINT_TIMEOUT");
  for (const auto& [stop, status] : {std::pair{"ctrl-c", 130}, std::pair{"SIGTERM", 143}}) {
    Terminal t({VURN_BINARY, "--printer", "lp:capture"}, cards.path());
    ASSERT_TRUE(t.wait_for(20, 5, "Team 00 Option")) << t.screen();
    server.pause();
    t.send("01D\r");
    ASSERT_TRUE(t.wait_for(20, 5, "Team 01 Option D"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // waiting for the server
    if (std::string(stop) == "ctrl-c") {
      t.send("\x03");
    } else {
      t.signal(SIGTERM);
    }
    EXPECT_EQ(t.wait_exit(), status) << stop;
    EXPECT_NE(t.output().rfind("\x1b[?1049l"), std::string::npos) << stop;  // restored
    server.resume();
  }
  EXPECT_EQ(cards.read("1948B"), before);
}
