#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <future>

#include "shell/ascii.h"
#include "shell/stop.h"
#include "store/batch_store.h"
#include "store/program_card_file.h"
#include "testing/card_fixtures.h"
#include "testing/raw_sql.h"
#include "testing/test_folder.h"

namespace {

struct CardFileTest : ::testing::Test {
  TestFolder folder;
  CardFileOptions options() const { return {folder.path(), 200}; }

  // The order in which a full pass on a key visits the cards, as their keys and
  // statuses ("012 /00").
  // The pass starts after `start` (from the first record when it is empty).
  std::vector<std::string> pass(KeyOfReference key, const std::string& start = "") {
    ProgramCardFile file(options());
    EXPECT_EQ(file.open_io("1948B"), FileStatus::ok());
    CardRecord area;
    area.set(key == KeyOfReference::card_key ? card_layout::card_key : card_layout::last_name,
             start.empty() ? std::string(20, '\0') : start);
    EXPECT_EQ(file.start_after(key, area), FileStatus::ok());
    std::vector<std::string> seen;
    for (;;) {
      const FileStatus s = file.read_next(area);
      if (s.is_end_of_file()) break;
      EXPECT_FALSE(s.is_failure()) << s.text();
      if (s.is_failure()) break;
      seen.push_back(std::string(area.card_key()) + "/" + s.text());
    }
    EXPECT_EQ(file.read_next(area), FileStatus::end_of_file());
    return seen;
  }
};

}  // namespace

TEST_F(CardFileTest, MissingFileIsCreatedEmpty) {
  ProgramCardFile file(options());
  EXPECT_EQ(file.open_io("1948B"), FileStatus::created());
  CardRecord area;
  area.set_card_number("001");
  EXPECT_EQ(file.read_key(area), FileStatus::invalid_key());
  EXPECT_EQ(file.rewrite(area), FileStatus::invalid_key());
  EXPECT_EQ(file.start_after(KeyOfReference::card_key, CardRecord()), FileStatus::invalid_key());
  EXPECT_EQ(file.close(), FileStatus::ok());
  EXPECT_TRUE(std::filesystem::exists(folder / "1948B"));
  ProgramCardFile again(options());
  EXPECT_EQ(again.open_io("1948B"), FileStatus::ok());  // now a card file

  folder.write("empty", "");  // a zero-byte file counts as missing
  ProgramCardFile empty(options());
  EXPECT_EQ(empty.open_io("empty"), FileStatus::created());
}

TEST_F(CardFileTest, ReadsByKeyAndRewritesOnlyTheCounts) {
  load_cards(folder, {make_card({.number = "012", .spare = "kept as it is"}),
                      make_card({.number = "012", .suffix = "A", .last = "Other"})});
  ProgramCardFile file(options());
  ASSERT_EQ(file.open_io("1948B"), FileStatus::ok());
  CardRecord area;
  area.set(card_layout::card_key, "012 ");
  ASSERT_EQ(file.read_key(area), FileStatus::ok());
  EXPECT_EQ(area.last_name().substr(0, 7), "Elliott");
  CardRecord changed = area;
  changed.set_inventory("005");
  changed.set_required("007");
  // Only the counts are taken from the area; the rest is what the file holds.
  CardRecord given = changed;
  given.set(card_layout::last_name, "Someone Else");
  given.set_sell_price("999999");
  given.set(card_layout::spare, "not written");
  ASSERT_EQ(file.rewrite(given), FileStatus::ok());
  file.close();

  const std::vector<CardRecord> cards = dump_cards(folder);
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0], changed);
  EXPECT_EQ(cards[0].spare().substr(0, 13), "kept as it is");
  EXPECT_EQ(cards[1].alpha_suffix(), "A");
  EXPECT_EQ(cards[1].inventory(), "000");

  ProgramCardFile other(options());
  other.open_io("1948B");
  area.set(card_layout::card_key, "013 ");
  EXPECT_EQ(other.read_key(area), FileStatus::invalid_key());
  area.set(card_layout::card_key, "012B");
  EXPECT_EQ(other.rewrite(area), FileStatus::invalid_key());
}

// Two programs show the same card. The first "Y" is written; the other one,
// over counts its program no longer holds, writes nothing until its program
// has read the card again. Prices changed meanwhile do not stop it.
TEST_F(CardFileTest, RewriteShownWritesOnlyOverTheCountsShown) {
  load_cards(folder, {make_card({.number = "036", .inventory = "002"})});
  ProgramCardFile a(options());
  ProgramCardFile b(options());
  ASSERT_EQ(a.open_io("1948B"), FileStatus::ok());
  ASSERT_EQ(b.open_io("1948B"), FileStatus::ok());
  CardRecord shown_a;
  shown_a.set(card_layout::card_key, "036 ");
  CardRecord shown_b = shown_a;
  ASSERT_EQ(a.read_key(shown_a), FileStatus::ok());
  ASSERT_EQ(b.read_key(shown_b), FileStatus::ok());

  CardRecord by_b = shown_b;
  by_b.set_inventory("005");
  ASSERT_EQ(b.rewrite_shown(shown_b, by_b), FileStatus::ok());
  const std::string after_b = folder.read("1948B");
  CardRecord by_a = shown_a;
  by_a.set_inventory("003");
  EXPECT_EQ(a.rewrite_shown(shown_a, by_a), FileStatus::changed_since_read());
  EXPECT_EQ(folder.read("1948B"), after_b);
  EXPECT_EQ(dump_cards(folder).at(0).inventory(), "005");

  ASSERT_EQ(a.read_key(shown_a), FileStatus::ok());
  ASSERT_TRUE(OtherProgram(folder / "1948B")
                  .exec("UPDATE card SET record = CAST(substr(record, 1, 43) || '002000' || "
                        "substr(record, 50) AS BLOB)"));
  by_a = shown_a;
  by_a.set_required("004");
  ASSERT_EQ(a.rewrite_shown(shown_a, by_a), FileStatus::ok());
  const CardRecord stored = dump_cards(folder).at(0);
  EXPECT_EQ(stored.inventory(), "005");
  EXPECT_EQ(stored.required(), "004");
  EXPECT_EQ(stored.buy_price(), "002000");
}

TEST_F(CardFileTest, PassesInCardKeyOrderAndLastNameOrder) {
  load_cards(folder, {make_card({.number = "012", .suffix = "A", .last = "Smith"}),
                      make_card({.number = "002", .last = "Smithers"}),
                      make_card({.number = "012", .last = "Smith"}),
                      make_card({.number = "100", .last = ""}),
                      make_card({.number = "007", .last = "Smith"})});
  EXPECT_EQ(pass(KeyOfReference::card_key),
            (std::vector<std::string>{"002 /00", "007 /00", "012 /00", "012A/00", "100 /00"}));
  // A blank name first, equal names in write order with "02" while another
  // follows, and a name that begins a longer one before it.
  EXPECT_EQ(pass(KeyOfReference::last_name),
            (std::vector<std::string>{"100 /00", "012A/02", "012 /02", "007 /00", "002 /00"}));
  // A pass that starts after a key meets only the keys above it, equal ones not.
  EXPECT_EQ(pass(KeyOfReference::card_key, "012 "),
            (std::vector<std::string>{"012A/00", "100 /00"}));
  EXPECT_EQ(pass(KeyOfReference::last_name, "Smith"), (std::vector<std::string>{"002 /00"}));
}

TEST_F(CardFileTest, APassFromAnyKeyMeetsAKeyNotHeldAsBytes) {
  load_cards(folder, {make_card({.number = "001", .last = "Adams"}),
                      make_card({.number = "002", .last = "Baker"})});
  // A record whose key and last name are held as text sorts below every byte
  // key, so no start skips it: the start of the pass meets it as damaged.
  run_sql(folder / "1948B",
          "INSERT INTO card SELECT CAST(x'30303920' AS TEXT), 3, "
          "CAST(x'30303920' || substr(record, 5) AS TEXT) FROM card WHERE seq = 1");
  for (const KeyOfReference key : {KeyOfReference::card_key, KeyOfReference::last_name}) {
    for (const std::string start : {"", "002 ", "Baker", "~"}) {
      ProgramCardFile file(options());
      ASSERT_EQ(file.open_io("1948B"), FileStatus::ok());
      CardRecord area;
      area.set(key == KeyOfReference::card_key ? card_layout::card_key : card_layout::last_name,
               start.empty() ? std::string(20, '\0') : start);
      EXPECT_EQ(file.start_after(key, area), FileStatus::damaged_record()) << start;
    }
  }
}

// From the lowest key, zero bytes as long as the key, a pass skips only a key
// of zero bytes, which does not come above the start; every other key is met,
// a damaged record's too.
TEST_F(CardFileTest, APassFromTheLowestKeySkipsOnlyAKeyOfZeroBytes) {
  load_cards(folder, {make_card({.number = "001", .last = "Adams"}),
                      make_card({.number = "002", .last = "Baker"})});
  run_sql(folder / "1948B",
          "INSERT INTO card SELECT x'00000000', 3, "
          "CAST(x'00000000' || substr(record, 5) AS BLOB) FROM card WHERE seq = 1;"
          "INSERT INTO card SELECT CAST('003 ' AS BLOB), 4, CAST(CAST('003 ' AS BLOB) || "
          "substr(record, 5, 11) || zeroblob(20) || substr(record, 36) AS BLOB) "
          "FROM card WHERE seq = 2;");
  const auto pass_from_lowest = [&](KeyOfReference key) {
    ProgramCardFile file(options());
    EXPECT_EQ(file.open_io("1948B"), FileStatus::ok());
    CardRecord area;
    area.set(key == KeyOfReference::card_key ? card_layout::card_key : card_layout::last_name,
             std::string(20, '\0'));
    std::vector<std::string> seen{file.start_after(key, area).text()};
    for (FileStatus s = file.read_next(area); !s.is_end_of_file(); s = file.read_next(area)) {
      seen.push_back(escaped(area.card_key()) + "/" + s.text());
      if (s.is_failure()) break;
    }
    return seen;
  };
  // In card-key order the zero key is skipped and "003 ", whose last name is
  // zero bytes, is met and damaged; in last-name order the other way round
  // (after the card of the same last name).
  EXPECT_EQ(pass_from_lowest(KeyOfReference::card_key),
            (std::vector<std::string>{"00", "001 /00", "002 /00", "003 /93"}));
  EXPECT_EQ(pass_from_lowest(KeyOfReference::last_name),
            (std::vector<std::string>{"00", "001 /02", "\\x00\\x00\\x00\\x00/93"}));
}

TEST_F(CardFileTest, OperationsOnAFileThatIsNotOpenFail) {
  ProgramCardFile file(options());
  CardRecord area;
  EXPECT_EQ(file.read_key(area).file_class(), '4');
  EXPECT_EQ(file.rewrite(area).file_class(), '4');
  EXPECT_EQ(file.start_after(KeyOfReference::card_key, area).file_class(), '4');
  EXPECT_EQ(file.read_next(area).file_class(), '4');
  EXPECT_EQ(file.close().file_class(), '4');
  ASSERT_EQ(file.open_io("1948B"), FileStatus::created());
  EXPECT_EQ(file.open_io("1948B").file_class(), '4');
}

TEST_F(CardFileTest, FilesThatAreNotCardFilesAreRefusedAndLeftAlone) {
  load_cards(folder, {make_card({})}, "good");
  std::string good = folder.read("good");
  folder.write("text", "card_number,alpha_suffix\n1,\n");
  folder.write("truncated", good.substr(0, good.size() / 2));
  folder.write("header-only", good.substr(0, 100));
  std::string damaged = good;
  for (std::size_t i = 100; i < damaged.size(); i += 7) damaged[i] = '\x5A';
  folder.write("damaged", damaged);
  run_sql(folder / "foreign", "CREATE TABLE t(x); INSERT INTO t VALUES (1);");
  // Our marks, but another schema.
  run_sql(folder / "changed",
          "CREATE TABLE card (seq INTEGER PRIMARY KEY, record BLOB);"
          "PRAGMA application_id = 1448432206; PRAGMA user_version = 1;");
  std::filesystem::create_directory(folder / "folder");

  for (const char* name :
       {"text", "truncated", "header-only", "damaged", "foreign", "changed", "folder"}) {
    const std::string before =
        std::filesystem::is_directory(folder / name) ? "" : folder.read(name);
    ProgramCardFile file(options());
    const FileStatus s = file.open_io(name);
    CardRecord area;
    if (!s.is_failure()) {
      // A damaged page may show only when it is read.
      EXPECT_TRUE(file.start_after(KeyOfReference::card_key, area).is_failure() ||
                  file.read_next(area).is_failure())
          << name;
    } else {
      EXPECT_EQ(s.file_class(), '3') << name;
    }
    file.close();
    if (!std::filesystem::is_directory(folder / name)) {
      EXPECT_EQ(folder.read(name), before) << name << " was changed";
    }
    EXPECT_FALSE(std::filesystem::exists(folder / (std::string(name) + "-journal"))) << name;
  }
}

TEST_F(CardFileTest, DamagedRecordsAreNeverHandedOutAsSound) {
  load_cards(folder, {make_card({.number = "001"}), make_card({.number = "002"})});
  run_sql(folder / "1948B",
          "UPDATE card SET record = CAST(substr(record, 1, 55) || 'x12' || "
          "substr(record, 59) AS BLOB) WHERE seq = 2;"
          "INSERT INTO card VALUES (x'303033', 3, x'303033');");
  ProgramCardFile file(options());
  ASSERT_EQ(file.open_io("1948B"), FileStatus::ok());
  CardRecord area;
  area.set(card_layout::card_key, "002 ");
  EXPECT_EQ(file.read_key(area), FileStatus::damaged_record());
  ASSERT_EQ(
      file.start_after(KeyOfReference::card_key, CardRecord::from_bytes(std::string(4, '\0'))),
      FileStatus::ok());
  EXPECT_EQ(file.read_next(area), FileStatus::ok());
  EXPECT_EQ(area.card_number(), "001");
  const CardRecord sound = area;
  EXPECT_EQ(file.read_next(area), FileStatus::damaged_record());
  // Only the damaged card's key comes into the area, so a program can name it.
  EXPECT_EQ(area.card_key(), "002 ");
  EXPECT_EQ(area.bytes().substr(4), sound.bytes().substr(4));
}

TEST_F(CardFileTest, RewriteLockedOutByAnotherProgramFailsAndWritesNothing) {
  load_cards(folder, {make_card({})});
  OtherProgram other(folder / "1948B");
  // The other program is in the middle of a write: readers may go on, writers wait.
  ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));

  ProgramCardFile file(options());
  ASSERT_EQ(file.open_io("1948B"), FileStatus::ok());
  CardRecord area;
  area.set(card_layout::card_key, "001 ");
  ASSERT_EQ(file.read_key(area), FileStatus::ok());
  area.set_inventory("009");
  EXPECT_EQ(file.rewrite(area), FileStatus::locked());
  other.exec("ROLLBACK");
  EXPECT_EQ(dump_cards(folder)[0].inventory(), "000");
}

TEST_F(CardFileTest, StopAskedForEndsTheWaitForALock) {
  load_cards(folder, {make_card({})});
  OtherProgram other(folder / "1948B");
  ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
  ProgramCardFile file({folder.path(), 60 * 60 * 1000});  // an hour's busy timeout
  ASSERT_EQ(file.open_io("1948B"), FileStatus::ok());
  CardRecord area;
  area.set(card_layout::card_key, "001 ");
  ASSERT_EQ(file.read_key(area), FileStatus::ok());
  area.set_inventory("009");
  stop::request(SIGINT);
  auto rewrite = std::async(std::launch::async, [&] { return file.rewrite(area); });
  // Should the wait not give up, the lock is let go so that the test ends.
  const bool gave_up = rewrite.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!gave_up) other.exec("ROLLBACK");
  const FileStatus status = rewrite.get();
  stop::clear();
  EXPECT_TRUE(gave_up);
  EXPECT_EQ(status, FileStatus::locked());
  other.exec("ROLLBACK");
  EXPECT_EQ(dump_cards(folder)[0].inventory(), "000");
}

TEST_F(CardFileTest, NoLockIsHeldBetweenTheStartAndTheFirstRead) {
  load_cards(folder, {make_card({.number = "001"}), make_card({.number = "002"})});
  ProgramCardFile file(options());
  ASSERT_EQ(file.open_io("1948B"), FileStatus::ok());
  CardRecord area = CardRecord::from_bytes(std::string(4, '\0'));
  ASSERT_EQ(file.start_after(KeyOfReference::card_key, area), FileStatus::ok());
  // Another program writes while this one waits, say at a prompt.
  run_sql(folder / "1948B",
          "PRAGMA busy_timeout = 0; UPDATE card SET record = CAST(substr(record, 1, 55) || "
          "'042' || substr(record, 59) AS BLOB) WHERE seq = 1");
  ASSERT_EQ(file.read_next(area), FileStatus::ok());
  EXPECT_EQ(area.inventory(), "042");
  ASSERT_EQ(file.read_next(area), FileStatus::ok());
  EXPECT_EQ(area.card_number(), "002");
  EXPECT_EQ(file.read_next(area), FileStatus::end_of_file());
}

TEST_F(CardFileTest, KillDuringRewritesLeavesASoundFile) {
  std::vector<CardRecord> cards;
  for (int n = 1; n <= 200; ++n) {
    cards.push_back(make_card({.number = std::to_string(1000 + n).substr(1)}));
  }
  load_cards(folder, cards);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ProgramCardFile file(options());
    file.open_io("1948B");
    for (unsigned i = 0;; ++i) {
      CardRecord c = cards[i % cards.size()];
      c.set_inventory(std::to_string(1000 + i % 1000).substr(1));
      file.rewrite(c);
    }
  }
  usleep(300'000);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  BatchStore store;
  ASSERT_EQ(store.open(folder / "1948B", StoreMode::read_only), FileStatus::ok());
  std::vector<std::string> problems;
  EXPECT_EQ(store.integrity_check(problems), FileStatus::ok());
  EXPECT_TRUE(problems.empty()) << problems.front();
  int sound = 0;
  EXPECT_EQ(store.for_each(RecordOrder::write,
                           [&](const StoredRecord& r) {
                             sound += r.fault == RecordFault::none;
                             return true;
                           }),
            FileStatus::ok());
  EXPECT_EQ(sound, 200);
}

// A page of the table damaged: the card on it is "30", and from then on every
// operation of that open file is "30" too, even on cards whose pages are sound,
// and nothing is written.
TEST_F(CardFileTest, AfterSqliteFindsDamageEveryOperationFails) {
  std::vector<CardRecord> cards;
  for (int n = 1; n <= 200; ++n) {
    cards.push_back(make_card({.number = std::to_string(1000 + n).substr(1), .last = "Smith"}));
  }
  load_cards(folder, cards);
  // A leaf page of the table in the middle, not the first (a key held as text
  // would be looked for there): the table is clustered on the key, a b-tree
  // whose leaves are of kind 10 and whose interior pages hold whole rows too.
  // Only in the table does a card's key come right before its seq and its
  // record.
  std::string bytes = folder.read("1948B");
  constexpr std::size_t kPage = 4096;
  std::size_t page = 0;
  std::string damaged_key;
  for (std::size_t n = 99; n < 120 && page == 0; ++n) {
    const std::string key_seq_first = std::string(cards[n].card_key()) + static_cast<char>(n + 1) +
                                      std::string(cards[n].card_key());
    const std::size_t at = bytes.find(key_seq_first);
    if (at != std::string::npos && bytes[at / kPage * kPage] == '\x0A') {
      page = at / kPage;
      damaged_key = cards[n].card_key();
    }
  }
  ASSERT_GT(page, 0u);
  bytes[page * kPage] = '\x00';  // no kind of page at all
  folder.write("1948B", bytes);

  ProgramCardFile file(options());
  ASSERT_EQ(file.open_io("1948B"), FileStatus::ok());
  CardRecord area;
  area.set(card_layout::card_key, "200 ");
  ASSERT_EQ(file.read_key(area), FileStatus::ok());  // on a sound page
  area.set(card_layout::card_key, damaged_key);
  EXPECT_EQ(file.read_key(area), FileStatus::permanent_error());
  area.set(card_layout::card_key, "200 ");
  EXPECT_EQ(file.read_key(area), FileStatus::permanent_error());
  area.set_inventory("005");
  EXPECT_EQ(file.rewrite(area), FileStatus::permanent_error());
  EXPECT_EQ(file.start_after(KeyOfReference::card_key, CardRecord()),
            FileStatus::permanent_error());
  file.close();
  EXPECT_EQ(folder.read("1948B"), bytes);
}

// A kill between a commit that shrank the file, whose journal is already
// gone, and the truncation that follows leaves whole pages beyond the count
// in the header. SQLite ignores them; the card file opens and is written.
TEST_F(CardFileTest, WholePagesBeyondTheHeadersCountAreWhatAKillLeavesAndAreIgnored) {
  load_cards(folder, {make_card({.number = "001"}), make_card({.number = "002"})});
  folder.write("1948B", folder.read("1948B") + std::string(2 * 4096, '\0'));
  ProgramCardFile file(options());
  ASSERT_EQ(file.open_io("1948B"), FileStatus::ok());
  CardRecord area;
  area.set(card_layout::card_key, "002 ");
  ASSERT_EQ(file.read_key(area), FileStatus::ok());
  area.set_inventory("004");
  EXPECT_EQ(file.rewrite(area), FileStatus::ok());
  file.close();
  EXPECT_EQ(dump_cards(folder)[1].inventory(), "004");
}
