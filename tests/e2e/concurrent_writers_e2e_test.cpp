// Two programs at once lose no update: two vurn runs update cards in
// pseudo-terminals while the tool's batch commands and the sqlite3 program
// write the same card file in a loop beside them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "testing/card_fixtures.h"
#include "testing/terminal.h"
#include "testing/test_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string three(int n) { return std::to_string(1000 + n).substr(1); }

// One confirm of a count on a card, and what the screen said of it.
struct Attempt {
  int card;
  int inventory;
  Clock::time_point sent;
  bool confirmed;    // the form came back empty
  std::string said;  // the message line, when it did not
};

// A price guide for every card: `cents` apart from one edition to the next.
std::string guide(int cents) {
  std::string csv = "card_number,alpha_suffix,buy_price,sell_price\n";
  for (int n = 1; n <= 48; ++n) {
    csv += std::to_string(n) + ",," + std::to_string(n) + "." + three(cents).substr(1) + "," +
           std::to_string(n + 1) + ".00\n";
  }
  return csv;
}

struct ConcurrentWriters : ::testing::Test {
  TestFolder folder;
  std::string card_file;
  void SetUp() override {
    std::vector<CardRecord> cards;
    for (int n = 1; n <= 48; ++n) {
      cards.push_back(make_card({.number = three(n), .last = "Player" + std::to_string(n)}));
    }
    load_cards(folder, cards);
    card_file = (folder / "1948B").string();
    folder.write("guide-a.csv", guide(10));
    folder.write("guide-b.csv", guide(20));
    std::filesystem::create_directory(folder / "backups");
    ASSERT_EQ(shell(std::string(VURN_CARDFILE_BINARY) + " dump --csv " + card_file + " > " +
                    (folder / "cards.csv").string()),
              0);
  }
  // Runs a command through the shell, its output and errors appended to the
  // log; its exit status.
  int shell(const std::string& command) const {
    const std::string log = (folder / "batch.log").string();
    const int status = std::system(("(" + command + ") >>" + log + " 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The batch writers, one after another in a loop until `stop`: new prices
  // without and with a backup, a backup into a folder, a rewrite of a record
  // as it is by the sqlite3 program, and, until `loads_stop`, a load that
  // replaces the cards with the counts of the start. None changes the counts
  // of a card but the load. When the last load ended is in `last_load`.
  void write_in_a_loop(const std::atomic<bool>& stop, const std::atomic<bool>& loads_stop,
                       Clock::time_point& last_load) const {
    const std::string tool = std::string(VURN_CARDFILE_BINARY) + " ";
    const std::vector<std::string> commands{
        tool + "prices --no-backup " + card_file + " " + (folder / "guide-a.csv").string(),
        "sqlite3 -cmd '.timeout 5000' " + card_file +
            " 'UPDATE card SET seq = seq WHERE card_key = (SELECT max(card_key) FROM card)'",
        tool + "prices " + card_file + " " + (folder / "guide-b.csv").string(),
        tool + "backup " + card_file + " " + (folder / "backups").string() + "/", "load"};
    while (!stop) {
      for (const std::string& command : commands) {
        if (command != "load") {
          shell(command);
        } else if (!loads_stop) {
          shell(tool + "load --replace --no-backup " + card_file + " " +
                (folder / "cards.csv").string());
          last_load = Clock::now();
        }
      }
    }
  }
};

// A vurn run that updates cards `first` to `first + 23` in turn, each to a
// count it never gave before, `rounds` times over; every confirm and what the
// screen said of it goes into `attempts`.
void update_in_turn(const std::filesystem::path& folder, int first, int rounds,
                    std::atomic<int>& done, std::vector<Attempt>& attempts) {
  Terminal t({VURN_BINARY}, folder);
  ASSERT_TRUE(t.wait_for(20, 5, "Team 00 Option")) << t.screen();
  const auto enter_lookup = [&] {
    t.send("01A\r");
    return t.wait_for(5, 1, "Card No 000");
  };
  ASSERT_TRUE(enter_lookup()) << t.screen();
  const Terminal::Spot file_error{21, 40, "FILE ERROR"};
  const Terminal::Spot card_changed{21, 40, "CHANGED, SHOWN AGAIN"};
  std::map<int, int> last;  // card -> the count last sent
  for (int round = 0; round < rounds; ++round, ++done) {
    for (int card = first; card < first + 24; ++card) {
      t.send(three(card) + "\r");
      const int shown = t.wait_for_one_of(
          {{6, 33, "Player" + std::to_string(card) + " "}, file_error, card_changed});
      ASSERT_GE(shown, 0) << t.screen();
      while (shown == 0) {
        const int inventory = ++last[card];
        attempts.push_back({card, inventory, Clock::now(), false, {}});
        t.send(three(inventory) + "\t\tY\r");
        const int outcome = t.wait_for_one_of({{6, 33, "        "}, file_error, card_changed});
        ASSERT_GE(outcome, 0) << t.screen();
        attempts.back().confirmed = outcome == 0 && t.wait_for(5, 9, "000");
        if (!attempts.back().confirmed) attempts.back().said = t.text_at(21, 40, 30);
        if (outcome != 2) break;
        // Another program changed the counts: the card is shown again, as
        // the file holds it, to be confirmed anew.
        // The card stays on the screen during the pause: the message gone
        // and the cursor back in Inventory say that the pause has ended.
        t.send("\r");
        ASSERT_TRUE(t.wait_for(21, 40, std::string(20, ' '))) << t.screen();
        ASSERT_TRUE(t.wait_for_cursor(10, 11)) << t.screen();
        ASSERT_TRUE(t.wait_for(6, 33, "Player" + std::to_string(card) + " ")) << t.screen();
      }
      if (t.text_at(21, 40, 10) == "FILE ERROR") {
        // The message's pause, and back from the menu into the lookup.
        t.send("\r");
        ASSERT_TRUE(t.wait_for(20, 5, "Team 00 Option")) << t.screen();
        ASSERT_TRUE(enter_lookup()) << t.screen();
      }
    }
  }
  t.send("\r\r");
  EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace

TEST_F(ConcurrentWriters, TwoProgramsAtOnceLoseNoUpdate) {
  constexpr int kRounds = 20;
  std::atomic<bool> stop = false;
  std::atomic<bool> loads_stop = false;
  std::atomic<int> done = 0;
  std::atomic<int> finished = 0;
  Clock::time_point last_load = Clock::now();
  std::vector<Attempt> first_run;
  std::vector<Attempt> second_run;
  {
    std::jthread batch([&] { write_in_a_loop(stop, loads_stop, last_load); });
    std::jthread second([&] {
      update_in_turn(folder.path(), 25, kRounds, done, second_run);
      ++finished;
    });
    std::jthread first([&] {
      update_in_turn(folder.path(), 1, kRounds, done, first_run);
      ++finished;
    });
    // The loads stop half-way: the updates after the last of them are all
    // to be in the file as they were confirmed.
    while (done < kRounds && finished < 2)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    loads_stop = true;
    first.join();
    second.join();
    stop = true;
  }
  // The last confirmed count of each card, and every count sent at all.
  std::map<int, Attempt> confirmed;
  std::map<int, std::vector<int>> refused;
  std::set<std::string> said;
  for (const std::vector<Attempt>* run : {&first_run, &second_run}) {
    for (const Attempt& a : *run) {
      if (a.confirmed) {
        confirmed.insert_or_assign(a.card, a);
      } else {
        refused[a.card].push_back(a.inventory);
        said.insert(a.said);
      }
    }
  }
  // One update of each card in each round ends the round's tries: a try
  // whose counts another program had changed is tried again.
  std::size_t rounds_ended = 0;
  for (const std::vector<Attempt>* run : {&first_run, &second_run}) {
    for (const Attempt& a : *run) rounds_ended += a.said.starts_with("CHANGED") ? 0U : 1U;
  }
  EXPECT_EQ(rounds_ended, std::size_t{48 * kRounds}) << "updates sent";
  const std::vector<CardRecord> cards = dump_cards(folder);
  ASSERT_EQ(cards.size(), 48U);
  for (int card = 1; card <= 48; ++card) {
    const std::string held(cards[static_cast<std::size_t>(card - 1)].inventory());
    const auto found = confirmed.find(card);
    if (found == confirmed.end()) {
      ADD_FAILURE() << "card " << card << " never confirmed";
      continue;
    }
    const Attempt& last = found->second;
    // A load that ended after the update was sent may have replaced it.
    if (last.sent > last_load) {
      EXPECT_EQ(held, three(last.inventory)) << "card " << card;
    } else {
      EXPECT_TRUE(held == three(last.inventory) || held == "000")
          << "card " << card << ": " << held;
    }
    for (const int inventory : refused[card]) {
      EXPECT_NE(held, three(inventory)) << "card " << card << ": a FILE ERROR wrote its count";
    }
  }
  EXPECT_EQ(shell(std::string(VURN_CARDFILE_BINARY) + " check " + card_file), 0);
  std::ostringstream checked;
  {
    const std::string out = (folder / "integrity").string();
    ASSERT_EQ(shell("sqlite3 " + card_file + " 'PRAGMA integrity_check' > " + out), 0);
    checked << std::ifstream(out).rdbuf();
  }
  EXPECT_EQ(checked.str(), "ok\n");
  std::ostringstream log;
  log << std::ifstream(folder / "batch.log").rdbuf();
  EXPECT_EQ(log.str().find("damaged"), std::string::npos) << log.str();
  // FILE ERROR 91, the lock held past the busy timeout, may come under this
  // load; each wrote nothing, as checked above.
  for (const std::string& message : said) {
    EXPECT_TRUE(message.starts_with("FILE ERROR 91") || message.starts_with("CHANGED, SHOWN AGAIN"))
        << message;
  }
}
