// The whole program under kills, a second instance, unusual keys, resizes and
// signals: no confirmed count is lost and the card file stays sound.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>

#include "testing/card_fixtures.h"
#include "testing/terminal.h"
#include "testing/test_folder.h"

namespace {

std::string three(int n) { return std::to_string(1000 + n).substr(1); }

struct Reliability : ::testing::Test {
  TestFolder folder;
  void SetUp() override {
    std::vector<CardRecord> cards;
    for (int n = 1; n <= 48; ++n) {
      cards.push_back(make_card({.number = three(n), .last = "Player" + std::to_string(n)}));
    }
    load_cards(folder, cards);
  }
  std::unique_ptr<Terminal> start() {
    auto t = std::make_unique<Terminal>(std::vector<std::string>{VURN_BINARY}, folder.path());
    EXPECT_TRUE(t->wait_for(20, 5, "Team 00 Option")) << t->screen();
    return t;
  }
  // FILE ERROR 91 after the busy timeout of 5 s, once for the whole
  // operation, not once for each statement that meets the lock; the bound is
  // generous.
  static void expect_one_busy_wait(Terminal& t, std::chrono::steady_clock::time_point asked) {
    ASSERT_TRUE(t.wait_for(21, 40, "FILE ERROR 91")) << t.screen();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(9));
  }
  // Answers the message's pause, and ends the run from the menu.
  static void leave_from_message(Terminal& t) {
    t.send("\r");
    ASSERT_TRUE(t.wait_for(20, 5, "Team 00 Option"));
    t.send("\r");
    EXPECT_EQ(t.wait_exit(), 0);
  }
  // Goes from the menu into the lookup.
  static bool enter_lookup(Terminal& t) {
    t.send("01A\r");
    return t.wait_for(5, 1, "Card No 000");
  }
  // The keys that look up a card and answer its form with a new inventory and
  // "Y": the full inventory field moves on to the required one by itself, so
  // the first Tab stays there and the second reaches the answer.
  static std::string update_keys(int card, int inventory) {
    return three(card) + "\r" + three(inventory) + "\t\tY\r";
  }
  // Sends an update and waits for the next empty form, the sign that the
  // update was confirmed.
  static bool update(Terminal& t, int card, int inventory) {
    t.send(three(card) + "\r");
    if (!t.wait_for(6, 33, "Player" + std::to_string(card) + " ")) return false;
    t.send(three(inventory) + "\t\tY\r");
    return t.wait_for(5, 9, "000") && t.wait_for(6, 33, "        ") && t.wait_for(20, 20, "Y");
  }
  int check() const {
    const std::string command =
        std::string(VURN_CARDFILE_BINARY) + " check " + (folder / "1948B").string() + " >/dev/null";
    return std::system(command.c_str());
  }
};

}  // namespace

TEST_F(Reliability, KilledAtRandomMomentsLosesNoConfirmedUpdate) {
  std::mt19937 random(20261222);
  std::map<int, int> confirmed;  // card -> inventory seen confirmed
  std::map<int, int> pending;    // card -> inventory sent but not seen confirmed
  for (int round = 0; round < 25; ++round) {
    auto started = start();
    Terminal& t = *started;
    ASSERT_TRUE(enter_lookup(t));
    const int updates = static_cast<int>(random() % 6);
    for (int u = 0; u < updates; ++u) {
      const int card = 1 + static_cast<int>(random() % 48);
      const int value = 1 + static_cast<int>(random() % 999);
      pending[card] = value;
      ASSERT_TRUE(update(t, card, value)) << t.screen();
      confirmed[card] = value;
      pending.erase(card);
    }
    // One more update in flight, killed at a random moment.
    const int card = 1 + static_cast<int>(random() % 48);
    const int value = 1 + static_cast<int>(random() % 999);
    pending[card] = value;
    t.send(update_keys(card, value));
    usleep(static_cast<useconds_t>(random() % 3000));
    t.signal(SIGKILL);
    EXPECT_EQ(t.wait_exit(), 128 + SIGKILL);
    ASSERT_EQ(check(), 0) << "round " << round;
    const std::vector<CardRecord> cards = dump_cards(folder);
    for (const auto& [n, held] : confirmed) {
      const int stored = std::stoi(std::string(cards[static_cast<std::size_t>(n - 1)].inventory()));
      const auto p = pending.find(n);
      EXPECT_TRUE(stored == held || (p != pending.end() && stored == p->second))
          << "card " << n << " holds " << stored << ", confirmed " << held;
    }
    // What the file now holds is what the next round builds on.
    for (auto& [n, held] : confirmed) {
      held = std::stoi(std::string(cards[static_cast<std::size_t>(n - 1)].inventory()));
    }
    const int stored =
        std::stoi(std::string(cards[static_cast<std::size_t>(card - 1)].inventory()));
    if (stored == value) confirmed[card] = value;
    pending.clear();
  }
}

TEST_F(Reliability, TwoInstancesUpdatingDifferentCardsLoseNothing) {
  auto first = start();
  auto second = start();
  ASSERT_TRUE(enter_lookup(*first));
  ASSERT_TRUE(enter_lookup(*second));
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(update(*first, 1 + i, 100 + i));
    ASSERT_TRUE(update(*second, 20 + i, 200 + i));
  }
  first->send("\r\r");
  second->send("\r\r");
  EXPECT_EQ(first->wait_exit(), 0);
  EXPECT_EQ(second->wait_exit(), 0);
  const std::vector<CardRecord> cards = dump_cards(folder);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(cards[static_cast<std::size_t>(i)].inventory(), three(100 + i));
    EXPECT_EQ(cards[static_cast<std::size_t>(19 + i)].inventory(), three(200 + i));
  }
}

// Both runs show card 036; the second writes its count first. The first
// run's "Y" over the count it showed writes nothing and shows the card again
// as the file holds it; its next "Y" is written.
TEST_F(Reliability, AConfirmOverCountsAnotherRunChangedShowsTheCardAgain) {
  auto first = start();
  auto second = start();
  ASSERT_TRUE(enter_lookup(*first));
  ASSERT_TRUE(enter_lookup(*second));
  first->send("036\r");
  ASSERT_TRUE(first->wait_for(6, 33, "Player36 ")) << first->screen();
  ASSERT_TRUE(update(*second, 36, 5));
  first->send("003\t\tY\r");
  ASSERT_TRUE(first->wait_for(21, 40, "CHANGED, SHOWN AGAIN")) << first->screen();
  EXPECT_EQ(dump_cards(folder)[35].inventory(), "005");
  first->send("\r");
  ASSERT_TRUE(first->wait_for(10, 11, "  5")) << first->screen();
  EXPECT_TRUE(first->wait_for(6, 33, "Player36 ")) << first->screen();
  first->send("007\t\tY\r");
  ASSERT_TRUE(first->wait_for(5, 9, "000") && first->wait_for(6, 33, "        "))
      << first->screen();
  first->send("\r\r");
  second->send("\r\r");
  EXPECT_EQ(first->wait_exit(), 0);
  EXPECT_EQ(second->wait_exit(), 0);
  EXPECT_EQ(dump_cards(folder)[35].inventory(), "007");
  EXPECT_EQ(check(), 0);
}

TEST_F(Reliability, UpdateBlockedPastTheBusyTimeoutSaysFileError) {
  OtherProgram other(folder / "1948B");
  auto started = start();
  Terminal& t = *started;
  ASSERT_TRUE(enter_lookup(t));
  t.send("005\r");
  ASSERT_TRUE(t.wait_for(6, 33, "Player5 "));
  ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
  const auto asked = std::chrono::steady_clock::now();
  t.send("7\t\tY\r");
  expect_one_busy_wait(t, asked);
  other.exec("ROLLBACK");
  leave_from_message(t);
  EXPECT_EQ(dump_cards(folder)[4].inventory(), "000");
}

// Another program in the middle of writing the file: opening it meets the
// lock in several statements, and the whole open still waits one busy timeout.
TEST_F(Reliability, LockedCardFileSaysFileErrorAfterOneBusyTimeout) {
  OtherProgram other(folder / "1948B");
  auto started = start();
  Terminal& t = *started;
  ASSERT_TRUE(other.exec("BEGIN EXCLUSIVE"));
  const auto asked = std::chrono::steady_clock::now();
  t.send("01A\r");
  expect_one_busy_wait(t, asked);
  other.exec("ROLLBACK");
  leave_from_message(t);
}

TEST_F(Reliability, UnusualKeysChangeNothingOnAnyFormOrPrompt) {
  const std::string before = folder.read("1948B");
  // Function keys, cursor keys of other terminals, a lone Escape, control
  // keys, UTF-8, and a long paste of letters.
  const std::string junk = std::string("\x1bOP\x1b[15~\x1b[1;5A\x1b[Z\x1b") +
                           "\x01\x02\x04\x05\x06\x0b" +
                           "\x0c\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1c\x1d" +
                           "\xc3\xa9\xe2\x98\xba\xf0\x9f\x83\x8f" + std::string(600, 'q');
  auto started = start();
  Terminal& t = *started;
  t.send(junk);
  t.send("\r");  // still "00": the run ends if nothing was taken
  EXPECT_EQ(t.wait_exit(), 0) << t.screen();

  auto again = start();
  Terminal& u = *again;
  ASSERT_TRUE(enter_lookup(u));
  u.send(junk + "\r");  // letters cannot enter the card number: "000" leaves
  ASSERT_TRUE(u.wait_for(20, 5, "Team 00 Option")) << u.screen();
  ASSERT_TRUE(enter_lookup(u));
  u.send("007\r");
  ASSERT_TRUE(u.wait_for(6, 33, "Player7 "));
  u.send(std::string(junk.begin(), junk.end() - 600) + "\r");  // no answer "Y": nothing written
  ASSERT_TRUE(u.wait_for(5, 9, "000")) << u.screen();
  u.send("\r");
  ASSERT_TRUE(u.wait_for(20, 5, "Team 00 Option"));
  u.send("01F\r");
  ASSERT_TRUE(u.wait_for(21, 40, "ENTER SPECIAL CODE"));
  u.send(junk + "\r");
  ASSERT_TRUE(u.wait_for(20, 5, "Team 00 Option  ")) << u.screen();
  u.send("\r");
  EXPECT_EQ(u.wait_exit(), 0);
  EXPECT_EQ(folder.read("1948B"), before);
}

TEST_F(Reliability, ResizeInTheMiddleOfAFormRedrawsIt) {
  auto started = start();
  Terminal& t = *started;
  ASSERT_TRUE(enter_lookup(t));
  t.send("012");
  ASSERT_TRUE(t.wait_for(5, 9, "012"));
  t.resize(30, 100);
  ASSERT_TRUE(t.wait_for(1, 26, "Vurn's Collection Software")) << t.screen();
  t.resize(12, 40);
  ASSERT_TRUE(t.wait_for_text("of at least 21 lines"));
  t.resize(25, 80);
  ASSERT_TRUE(t.wait_for(5, 1, "Card No 012 Alpha Suffix")) << t.screen();
  EXPECT_TRUE(t.wait_for(20, 1, "Enter Y to update"));
  t.send("\r");
  ASSERT_TRUE(t.wait_for(6, 33, "Player12 ")) << t.screen();
}

TEST_F(Reliability, HangupAndTerminateRestoreTheTerminalAndLeaveTheFileSound) {
  for (int signal_number : {SIGHUP, SIGTERM}) {
    auto started = start();
    Terminal& t = *started;
    ASSERT_TRUE(enter_lookup(t));
    ASSERT_TRUE(update(t, 9, signal_number));
    t.send("010\r");
    ASSERT_TRUE(t.wait_for(6, 33, "Player10 "));
    t.signal(signal_number);
    EXPECT_EQ(t.wait_exit(), 128 + signal_number);
    EXPECT_NE(t.output().rfind("\x1b[?1049l"), std::string::npos);
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(dump_cards(folder)[8].inventory(), three(signal_number));
  }
}
