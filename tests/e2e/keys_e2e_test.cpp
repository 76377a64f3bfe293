// The key sequences the manuals teach, typed into the real program.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "testing/card_fixtures.h"
#include "testing/terminal.h"
#include "testing/test_folder.h"

namespace {

struct KeysEndToEnd : ::testing::Test {
  TestFolder folder;
  void SetUp() override {
    std::vector<CardRecord> cards;
    for (const char* number : {"001", "002", "003", "004", "005", "006"}) {
      cards.push_back(make_card({.number = number,
                                 .last = std::string("Player") + number,
                                 .inventory = "009",
                                 .required = "009"}));
    }
    cards.push_back(make_card({.number = "012", .last = "Plain"}));
    cards.push_back(make_card({.number = "012", .suffix = "A", .last = "Suffixed"}));
    load_cards(folder, cards);
  }
  std::unique_ptr<Terminal> start_lookup() {
    auto t = std::make_unique<Terminal>(std::vector<std::string>{VURN_BINARY}, folder.path());
    EXPECT_TRUE(t->wait_for(20, 5, "Team 00 Option")) << t->screen();
    t->send("01\tA\r");  // the Tab after the full team code stays on the option
    EXPECT_TRUE(t->wait_for(5, 1, "Card No 000 Alpha Suffix")) << t->screen();
    return t;
  }
  // Leaves the lookup and the menu; the card file's cards afterwards.
  std::vector<CardRecord> leave(Terminal& t) {
    t.send("\r");
    EXPECT_TRUE(t.wait_for(20, 5, "Team 00 Option")) << t.screen();
    t.send("\r");
    EXPECT_EQ(t.wait_exit(), 0);
    return dump_cards(folder);
  }
};

}  // namespace

// Held, Tab, wanted, Tab, Y, Enter, with counts of every width; from the
// second card on, the answer "Y" carries over from the card before.
TEST_F(KeysEndToEnd, CountsTabCountsTabYWritesWhatWasTyped) {
  const struct {
    const char* held;
    const char* wanted;
    const char* stored_held;
    const char* stored_wanted;
  } cases[] = {{"7", "8", "007", "008"},   {"12", "34", "012", "034"}, {"123", "456", "123", "456"},
               {"5", "100", "005", "100"}, {"100", "5", "100", "005"}, {"12", "3", "012", "003"}};
  std::unique_ptr<Terminal> started = start_lookup();
  Terminal& t = *started;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string number = "00" + std::to_string(i + 1);
    t.send(number + "\r");
    ASSERT_TRUE(t.wait_for(6, 33, "Player" + number)) << t.screen();
    t.send(std::string(cases[i].held) + "\t" + cases[i].wanted + "\tY\r");
    ASSERT_TRUE(t.wait_for(6, 33, "         ")) << t.screen();  // the next, empty form
    EXPECT_TRUE(t.wait_for(20, 20, "Y"));
  }
  const std::vector<CardRecord> cards = leave(t);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cards[i].inventory(), cases[i].stored_held) << cases[i].held;
    EXPECT_EQ(cards[i].required(), cases[i].stored_wanted) << cases[i].wanted;
  }
}

// A full card number moves on to the suffix by itself; the Tab after it
// stays there, so the letter is the suffix.
TEST_F(KeysEndToEnd, FullCardNumberTabSuffixFindsTheSuffixedCard) {
  std::unique_ptr<Terminal> started = start_lookup();
  Terminal& t = *started;
  t.send("012\tA\r");
  ASSERT_TRUE(t.wait_for(6, 33, "Suffixed")) << t.screen();
  EXPECT_TRUE(t.wait_for(5, 1, "Card No 012 Alpha Suffix A"));
  t.send("4\t2\tY\r");
  ASSERT_TRUE(t.wait_for(6, 33, "         ")) << t.screen();
  const std::vector<CardRecord> cards = leave(t);
  EXPECT_EQ(cards[6].inventory(), "000");  // 012 without a suffix is not touched
  EXPECT_EQ(cards[7].inventory(), "004");
  EXPECT_EQ(cards[7].required(), "002");
}

// The wait after BAD FILE is a console line: Backspace, Ctrl-U and Ctrl-W
// edit what is typed there.
TEST_F(KeysEndToEnd, ConsoleLineTakesTheUsualLineEditing) {
  std::filesystem::remove(folder / "1948B");
  Terminal t({VURN_BINARY}, folder.path());
  ASSERT_TRUE(t.wait_for(20, 5, "Team 00 Option")) << t.screen();
  t.send("01B\r");
  ASSERT_TRUE(t.wait_for(22, 1, "BAD FILE")) << t.screen();
  t.send("one two");
  ASSERT_TRUE(t.wait_for(23, 1, "one two")) << t.screen();
  t.send("\x17");  // Ctrl-W
  ASSERT_TRUE(t.wait_for(23, 1, "one     ")) << t.screen();
  EXPECT_TRUE(t.wait_for_cursor(23, 5));
  t.send(
      "\x7f"
      "x");  // Backspace
  ASSERT_TRUE(t.wait_for(23, 1, "onex    ")) << t.screen();
  t.send("\x15");  // Ctrl-U
  ASSERT_TRUE(t.wait_for(23, 1, "        ")) << t.screen();
  EXPECT_TRUE(t.wait_for_cursor(23, 1));
  t.send("\r");
  ASSERT_TRUE(t.wait_for(20, 5, "Team 00 Option  ")) << t.screen();
  t.send("\r");
  EXPECT_EQ(t.wait_exit(), 0);
}

// A Tab that comes a while after a full field moved on by itself is the
// user's own: it moves to the answer, so the N typed next writes nothing,
// where the Y carried from the card before would have written the counts.
TEST_F(KeysEndToEnd, TabAfterAPauseMovesOnFromTheFieldReached) {
  std::unique_ptr<Terminal> started = start_lookup();
  Terminal& t = *started;
  t.send("001\r");
  ASSERT_TRUE(t.wait_for(6, 33, "Player001")) << t.screen();
  t.send("5\t6\tY\r");
  ASSERT_TRUE(t.wait_for(6, 33, "         ")) << t.screen();
  t.send("002\r");
  ASSERT_TRUE(t.wait_for(6, 33, "Player002")) << t.screen();
  t.send("123");
  ASSERT_TRUE(t.wait_for_cursor(10, 24)) << t.screen();  // on Required
  std::this_thread::sleep_for(std::chrono::seconds(2));
  t.send("\t");
  ASSERT_TRUE(t.wait_for_cursor(20, 20)) << t.screen();  // on the answer
  t.send("N\r");
  ASSERT_TRUE(t.wait_for(5, 1, "Card No 000")) << t.screen();
  const std::vector<CardRecord> cards = leave(t);
  EXPECT_EQ(cards[0].inventory(), "005");
  EXPECT_EQ(cards[0].required(), "006");
  EXPECT_EQ(cards[1].inventory(), "009");
  EXPECT_EQ(cards[1].required(), "009");
}
