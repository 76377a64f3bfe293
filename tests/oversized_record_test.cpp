// A card file with one record far longer than any: each command and the
// programs' pass name it as today, and none of them holds it. Each runs in a
// child whose address space may grow past what it held at its start by less
// than the record, so that a reader that loads the record fails there.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "store/program_store.h"
#include "testing/raw_sql.h"
#include "testing/tool_fixture.h"

namespace {

// The record of card 005 is made 32 MiB longer; what a command may add to its
// address space is less.
constexpr const char* kLonger =
    "UPDATE card SET record = CAST(record || zeroblob(33554432) AS BLOB) WHERE seq = 5";
constexpr const char* kNamed = "record 5, card \"005 \": 33554532 bytes where a record has 100";
// And that of card 006 is held as text longer than any value SQLite reads
// for a card file: it is measured only by reading it.
constexpr const char* kText =
    "PRAGMA ignore_check_constraints = 1; UPDATE card SET record = CAST(substr(record, 1, 100) "
    "|| hex(zeroblob(1048576)) AS TEXT) WHERE seq = 6";
constexpr const char* kTextNamed = "record 6, card \"006 \": stored as text, not as bytes";
constexpr rlim_t kHeadroom = rlim_t{24} << 20;

struct Outcome {
  int status = -1;  // -1: the child did not end by itself
  std::string words;
};

// `run` in a child limited to its address space at the start and kHeadroom
// more; what it answers.
Outcome bounded(const std::function<Outcome()>& run) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    ::mallopt(M_ARENA_MAX, 1);  // no arena of its own for another thread
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const rlimit limit{now + kHeadroom, now + kHeadroom};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
    const Outcome outcome = run();
    const std::string message = std::to_string(outcome.status) + "\n" + outcome.words;
    const bool written = ::write(pipe_ends[1], message.data(), message.size()) ==
                         static_cast<ssize_t>(message.size());
    ::_exit(written ? 0 : 3);
  }
  ::close(pipe_ends[1]);
  std::string message;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0)
    message.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_ends[0]);
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  if (!WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 0 || message.empty()) return {};
  const std::size_t end = message.find('\n');
  return {std::stoi(message.substr(0, end)), message.substr(end + 1)};
}

struct OversizedRecord : ToolFixture {
  void SetUp() override {
    ASSERT_EQ(tool({"load", path("1948B"), SHIPPED_SET}), 0) << err;
    ASSERT_EQ(tool({"load", path("sound"), SHIPPED_SET}), 0) << err;
    // A price update for `prices --undo` to put back, and guides that would
    // change a price, of card 003 and of the long record.
    folder.write("update.csv", "card_number,alpha_suffix,buy_price,sell_price\n7,,161,200\n");
    ASSERT_EQ(tool({"prices", "--no-backup", path("1948B"), path("update.csv")}), 0) << err;
    folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n3,,170,210\n");
    folder.write("names.csv",
                 "card_number,alpha_suffix,buy_price,sell_price\n5,,170,210\n3,,1,2\n999,,1,1\n");
    damage();
  }
  void damage() {
    run_sql(path("1948B"), kLonger);
    run_sql(path("1948B"), kText);
  }
  Outcome command(const std::vector<std::string>& args) {
    return bounded([&args] {
      ToolRun run;
      const int status = run(args);
      return Outcome{status, run.err};
    });
  }
};

struct Case {
  std::vector<std::string> args;  // after the command's name, the card file's names put in
  int status;
  std::vector<std::string> said;  // on standard error, each of them
};

// The programs' update, a write by key, is not among them: SQLite's search
// of a b-tree reads the whole of a row that overflows its page to compare a
// key with it. `prices` finds its cards by a pass in such a file.
TEST_F(OversizedRecord, EveryPassNamesItWithoutHoldingIt) {
  const std::string damaged = path("1948B");
  const std::string sound = path("sound");
  const std::vector<Case> cases = {
      {{"dump", damaged}, 1, {std::string(kNamed) + "; the output is incomplete"}},
      {{"dump", "--skip-damaged", damaged},
       1,
       {"skipped " + std::string(kNamed) + "; it is too long to be read",
        "skipped " + std::string(kTextNamed) + "; what it holds is not read",
        "skipped 2 damaged records"}},
      {{"check", damaged},
       1,
       {kNamed, kTextNamed, "SQLite's integrity check is left out: a record is too long to read"}},
      {{"summary", damaged}, 1, {kNamed}},
      {{"wants", damaged}, 1, {kNamed}},
      {{"trades", damaged}, 1, {kNamed}},
      {{"missing", damaged}, 1, {kNamed}},
      {{"history", damaged, "005"}, 1, {kNamed}},
      {{"history", damaged, "007"}, 0, {}},
      {{"backup", damaged, path("copy")}, 1, {kNamed}},
      {{"restore", damaged, sound}, 1, {kNamed}},
      {{"prices", damaged, path("guide.csv")},
       1,
       {std::string(kNamed) + "; the value cannot be counted, nothing changed"}},
      {{"prices", "--dry-run", damaged, path("names.csv")},
       1,
       {"line 2: card 005 is damaged in the card file", "line 4: card 999 is not in the card file",
        "nothing changed"}},
      {{"prices", "--undo", damaged}, 1, {kNamed, "no backup can be kept"}},
      {{"prices", "--undo", "--no-backup", damaged},
       1,
       {std::string(kNamed) + "; the value cannot be counted", "nothing changed"}},
      {{"prices", "--undo", "--dry-run", damaged}, 1, {kNamed, "nothing changed"}},
      // A file whose records are damaged is kept aside byte for byte, not
      // read as cards, and the load goes on; without a backup nothing reads
      // the old cards: they are replaced.
      {{"load", "--replace", damaged, SHIPPED_SET}, 0, {}},
      {{"load", "--replace", "--no-backup", damaged, SHIPPED_SET}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const Outcome outcome = command(c.args);
    EXPECT_EQ(outcome.status, c.status) << outcome.words;
    for (const std::string& words : c.said) {
      EXPECT_NE(outcome.words.find(words), std::string::npos) << outcome.words;
    }
    if (c.args[1] == "--replace") damage();  // damaged again for the next
  }
}

// In either order, each pass of the file stops at the first damaged record it
// meets: card 005 by card key; by last name the record held as text, whose
// name sorts below every other, so that the start says so itself.
TEST_F(OversizedRecord, TheProgramsPassesSayDamagedAtTheCard) {
  const Outcome outcome = bounded([this] {
    ProgramCardFiles files(CardFileOptions{folder.path(), 5000});
    const std::unique_ptr<CardFile> file = files.make();
    if (file->open_io("1948B").is_failure()) return Outcome{};
    std::string said;
    for (const KeyOfReference order :
         {KeyOfReference::card_key, KeyOfReference::last_name, KeyOfReference::card_key}) {
      CardRecord area;
      FileStatus status = file->start_after(order, area);
      while (status == FileStatus::ok() || status == FileStatus::same_key_follows()) {
        status = file->read_next(area);
      }
      said += status.text() + " " + std::string(area.card_key()) + ",";
    }
    return Outcome{0, said};
  });
  EXPECT_EQ(outcome.words, "93 005 ,93     ,93 005 ,");
}

TEST_F(OversizedRecord, TheProgramsLookupReadsEveryCardBesideIt) {
  const Outcome outcome = bounded([this] {
    ProgramCardFiles files(CardFileOptions{folder.path(), 5000});
    const std::unique_ptr<CardFile> file = files.make();
    if (file->open_io("1948B").is_failure()) return Outcome{};
    std::string said;
    for (const char* key : {"004 ", "005 ", "007 "}) {
      CardRecord area;
      area.set(card_layout::card_key, key);
      said += file->read_key(area).text() + " ";
    }
    return Outcome{0, said};
  });
  EXPECT_EQ(outcome.words, "00 93 00 ");
}

// Without the long record beside it, whose row the lookup's search would pass.
TEST_F(OversizedRecord, TheProgramsLookupSaysDamagedOfACardHeldAsTextTooLongToRead) {
  ASSERT_EQ(tool({"load", path("text"), SHIPPED_SET}), 0) << err;
  run_sql(path("text"), kText);
  ProgramCardFiles files(CardFileOptions{folder.path(), 5000});
  const std::unique_ptr<CardFile> file = files.make();
  ASSERT_FALSE(file->open_io("text").is_failure());
  CardRecord area;
  area.set(card_layout::card_key, "006 ");
  EXPECT_EQ(file->read_key(area), FileStatus::damaged_record());
  area.set(card_layout::card_key, "007 ");
  EXPECT_EQ(file->read_key(area), FileStatus::ok());
}

}  // namespace
