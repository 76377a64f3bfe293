// A power cut at every sync point of each operation that writes a card file:
// afterwards the file opens, SQLite finds it sound, every record is sound, and
// it holds the cards as they were before the operation or as they are after
// it, never a mix; once the operation has said it is done, the new cards.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "backups/auto_backup.h"
#include "backups/card_backup.h"
#include "backups/pending_file.h"
#include "store/batch_store.h"
#include "store/program_card_file.h"
#include "store/program_store.h"
#include "testing/card_fixtures.h"
#include "testing/power_cut.h"
#include "testing/test_folder.h"

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(SOURCE_DIR) / "tests" / "fixtures";

// The cards of a committed card file of an older version, in write order.
std::vector<CardRecord> fixture_cards(const char* records) {
  std::ifstream in(kFixtures / records, std::ios::binary);
  std::vector<CardRecord> cards;
  for (std::string line; std::getline(in, line);) cards.push_back(CardRecord::from_bytes(line));
  return cards;
}

std::vector<CardRecord> numbered_cards(int count, const std::string& last) {
  return ::numbered_cards(count, [&](int, CardSpec& card) { card.last = last; });
}

// One operation that writes: the cards of the file before, the operation
// itself on the card file (true when it says it is done), and the cards it
// leaves. The file is made by loading the cards before, unless `make` makes
// it otherwise (an older version of the card file, say); whatever else the
// operation needs (a backup to restore from) it makes beside the card file,
// outside the recording. A row for another operation is a few lines.
using CardFileMaker =
    std::function<void(const std::filesystem::path& card_file, const std::vector<CardRecord>&)>;
struct Operation {
  const char* name;
  std::function<std::vector<CardRecord>()> before;
  std::function<bool(const std::filesystem::path& card_file)> run;
  std::function<std::vector<CardRecord>(std::vector<CardRecord>)> after;
  CardFileMaker make = nullptr;
  // For an operation that changes the file's version: the version of the
  // new state, which tells it from the old where the cards alone do not.
  int version_after = 0;
  // An operation that makes the card file anew beside it and renames it into
  // place: before it there is no card file.
  bool new_file = false;
  // An operation that keeps the card file first in its backup folder: once
  // the new cards are on the disk, so is a backup of the old.
  bool keeps_backup = false;
};

// Loads `cards` into the new card file `file`: true when it is done.
bool load_new(const std::filesystem::path& file, const std::vector<CardRecord>& cards) {
  BatchStore store;
  bool held_cards = false;
  return !store.open(file, StoreMode::create).is_failure() &&
         !store.load(cards, false, held_cards).is_failure();
}

// The cards loaded into a card file made with the default VFS, outside the
// recording.
void load_outside(const std::filesystem::path& file, const std::vector<CardRecord>& cards) {
  ASSERT_TRUE(load_new(file, cards));
}

// New prices for card 001, kept: into a file of an older version, the
// upgrade and the update in one transaction.
bool reprice_card_001(const std::filesystem::path& card_file) {
  BatchStore store;
  PriceUpdate update;
  return store.open(card_file, StoreMode::existing) == FileStatus::ok() &&
         store.update_prices({{"001 ", "004500", "006000"}}, "2027", true, update) ==
             FileStatus::ok() &&
         update.recorded && store.version() == 4;
}
std::vector<CardRecord> with_card_001_repriced(std::vector<CardRecord> cards) {
  for (CardRecord& card : cards) {
    if (card.card_key() == "001 ") {
      card.set_buy_price("004500");
      card.set_sell_price("006000");
    }
  }
  return cards;
}

const Operation kOperations[] = {
    {.name = "a confirmed lookup update",
     .before = [] { return numbered_cards(48, "Elliott"); },
     .run =
         [](const std::filesystem::path& card_file) {
           ProgramCardFile file(CardFileOptions{card_file.parent_path(), 1000});
           if (file.open_io(card_file.filename().string()).is_failure()) return false;
           CardRecord area;
           area.set(card_layout::card_key, "036 ");
           if (!(file.read_key(area) == FileStatus::ok())) return false;
           area.set_inventory("007");
           area.set_required("003");
           return file.rewrite(area) == FileStatus::ok();
         },
     .after =
         [](std::vector<CardRecord> cards) {
           cards[35].set_inventory("007");
           cards[35].set_required("003");
           return cards;
         }},
    {.name = "load --replace",
     .before = [] { return numbered_cards(150, "Elliott"); },
     .run =
         [](const std::filesystem::path& card_file) {
           BatchStore store;
           if (store.open(card_file, StoreMode::existing).is_failure()) return false;
           bool held_cards = false;
           return store.load(numbered_cards(240, "Blackwell"), true, held_cards) ==
                  FileStatus::ok();
         },
     .after = [](const std::vector<CardRecord>&) { return numbered_cards(240, "Blackwell"); }},
    {.name = "prices",
     .before = [] { return numbered_cards(150, "Elliott"); },
     .run =
         [](const std::filesystem::path& card_file) {
           BatchStore store;
           if (store.open(card_file, StoreMode::existing).is_failure()) return false;
           std::vector<NewPrice> prices;
           for (int n = 1; n <= 150; n += 2) {
             prices.push_back({std::to_string(1000 + n).substr(1) + " ", "004500", "006000"});
           }
           PriceUpdate update;
           return store.update_prices(prices, "2027", true, update) == FileStatus::ok() &&
                  update.recorded && update.changes.size() == prices.size();
         },
     .after =
         [](std::vector<CardRecord> cards) {
           for (std::size_t i = 0; i < cards.size(); i += 2) {
             cards[i].set_buy_price("004500");
             cards[i].set_sell_price("006000");
           }
           return cards;
         }},
    {.name = "prices into a version-1 card file, which upgrade it in their transaction",
     .before = [] { return fixture_cards("version-1.records"); },
     .run = reprice_card_001,
     .after = with_card_001_repriced,
     .make =
         [](const std::filesystem::path& card_file, const std::vector<CardRecord>&) {
           std::filesystem::copy_file(kFixtures / "1948B-version-1", card_file);
         },
     .version_after = 4},
    {.name = "prices into a version-3 card file with card prices, which upgrade it",
     .before = [] { return fixture_cards("version-3.records"); },
     .run = reprice_card_001,
     .after = with_card_001_repriced,
     .make =
         [](const std::filesystem::path& card_file, const std::vector<CardRecord>&) {
           std::filesystem::copy_file(kFixtures / "1948B-version-3", card_file);
         },
     .version_after = 4},
    {.name = "the lookup's first update of a version-1 card file, which upgrades it",
     .before = [] { return fixture_cards("version-1.records"); },
     .run =
         [](const std::filesystem::path& card_file) {
           ProgramCardFile file(CardFileOptions{card_file.parent_path(), 1000});
           if (file.open_io(card_file.filename().string()).is_failure()) return false;
           CardRecord area;
           area.set(card_layout::card_key, "048 ");
           if (!(file.read_key(area) == FileStatus::ok())) return false;
           area.set_inventory("004");
           return file.rewrite(area) == FileStatus::ok();
         },
     .after =
         [](std::vector<CardRecord> cards) {
           cards[5].set_inventory("004");
           return cards;
         },
     .make =
         [](const std::filesystem::path& card_file, const std::vector<CardRecord>&) {
           std::filesystem::copy_file(kFixtures / "1948B-version-1", card_file);
         }},
    {.name = "restore",
     .before = [] { return numbered_cards(150, "Elliott"); },
     .run =
         [](const std::filesystem::path& card_file) {
           // The backup's writes are not recorded, only the card file's own.
           const std::filesystem::path backup = card_file.parent_path() / "backup";
           if (!load_new(backup, numbered_cards(240, "Blackwell"))) return false;
           CopyReport report;
           return restore_card_file(backup, card_file, report) == FileStatus::ok();
         },
     .after = [](const std::vector<CardRecord>&) { return numbered_cards(240, "Blackwell"); }},
    {.name = "restore, after the automatic backup of the card file",
     .before = [] { return numbered_cards(150, "Elliott"); },
     .run =
         [](const std::filesystem::path& card_file) {
           const std::filesystem::path backup = card_file.parent_path() / "backup";
           if (!load_new(backup, numbered_cards(240, "Blackwell"))) return false;
           // The automatic backup reads the card file and writes only its copy.
           AutomaticBackup kept;
           if (keep_automatic_backup(card_file, backup, kept).is_failure()) return false;
           CopyReport report;
           return restore_card_file(backup, card_file, report) == FileStatus::ok() &&
                  dump_cards_of(kept.made) == numbered_cards(150, "Elliott");
         },
     .after = [](const std::vector<CardRecord>&) { return numbered_cards(240, "Blackwell"); },
     .keeps_backup = true},
    // The operations that make a card file beside and rename it into place:
    // the new file is synced, renamed, and the folder synced, by PendingFile.
    {.name = "load into a new card file",
     .before = [] { return std::vector<CardRecord>{}; },
     .run =
         [](const std::filesystem::path& card_file) {
           PendingFile pending;
           std::string error;
           if (!pending.create(card_file, error)) return false;
           {
             // As the load command writes it: the pending file's own writes
             // unsynced, its syncs put_in_place's.
             BatchStore store;
             bool held_cards = false;
             if (store.open(pending.path(), StoreMode::create).is_failure()) return false;
             store.unsynced_until_in_place();
             if (store.load(numbered_cards(150, "Elliott"), false, held_cards).is_failure()) {
               return false;
             }
           }
           return pending.put_in_place(false, error);
         },
     .after = [](const std::vector<CardRecord>&) { return numbered_cards(150, "Elliott"); },
     .make = [](const std::filesystem::path&, const std::vector<CardRecord>&) {},
     .new_file = true},
    {.name = "backup",
     .before = [] { return std::vector<CardRecord>{}; },
     .run =
         [](const std::filesystem::path& card_file) {
           CopyReport report;
           return backup_card_file(card_file.parent_path() / "source", card_file, false, report) ==
                  FileStatus::ok();
         },
     .after = [](const std::vector<CardRecord>&) { return numbered_cards(120, "Blackwell"); },
     .make =
         [](const std::filesystem::path& card_file, const std::vector<CardRecord>&) {
           load_outside(card_file.parent_path() / "source", numbered_cards(120, "Blackwell"));
         },
     .new_file = true},
    {.name = "restore to a missing card file",
     .before = [] { return std::vector<CardRecord>{}; },
     .run =
         [](const std::filesystem::path& card_file) {
           CopyReport report;
           return restore_card_file(card_file.parent_path() / "backup", card_file, report) ==
                  FileStatus::ok();
         },
     .after = [](const std::vector<CardRecord>&) { return numbered_cards(90, "Blackwell"); },
     .make =
         [](const std::filesystem::path& card_file, const std::vector<CardRecord>&) {
           load_outside(card_file.parent_path() / "backup", numbered_cards(90, "Blackwell"));
         },
     .new_file = true},
};

enum class Found { unusable, old_cards, new_cards, a_mix };

std::ostream& operator<<(std::ostream& out, Found found) {
  static constexpr const char* kNames[] = {"unusable", "the old cards", "the new cards", "a mix"};
  return out << kNames[static_cast<int>(found)];
}

// Opens what the cut left, as any program would, and says what it holds.
// With `version_after`, the version the cut left tells the old from the new.
Found after_the_cut(const std::filesystem::path& card_file, const std::vector<CardRecord>& before,
                    const std::vector<CardRecord>& after, int version_after, bool new_file,
                    std::string& why) {
  // Before a new card file is in place there is none.
  if (new_file && !std::filesystem::exists(card_file)) return Found::old_cards;
  int version = 0;
  if (version_after != 0) {
    BatchStore reader;  // reads the version without upgrading the file
    if (const FileStatus s = reader.open(card_file, StoreMode::read_only); s.is_failure()) {
      why = "open to read: " + s.text() + " " + reader.error_message();
      return Found::unusable;
    }
    version = reader.version();
  }
  BatchStore store;
  if (const FileStatus s = store.open(card_file, StoreMode::existing); s.is_failure()) {
    why = "open: " + s.text() + " " + store.error_message();
    return Found::unusable;
  }
  std::vector<std::string> problems;
  if (store.integrity_check(problems).is_failure() || !problems.empty()) {
    why = "integrity: " + (problems.empty() ? store.error_message() : problems.front());
    return Found::unusable;
  }
  std::vector<CardRecord> cards;
  bool sound = true;
  const FileStatus read = store.for_each(RecordOrder::write, [&](const StoredRecord& r) {
    sound = sound && r.fault == RecordFault::none;
    cards.push_back(CardRecord::from_bytes(r.bytes));
    return true;
  });
  if (read.is_failure() || !sound) {
    why = "records: " + read.text() + (sound ? "" : ", an unsound record");
    return Found::unusable;
  }
  if (version_after != 0 && cards == after) {
    return version == version_after ? Found::new_cards : Found::old_cards;
  }
  if (cards == before && !new_file) return Found::old_cards;
  if (cards == after) return Found::new_cards;
  why = "a mix of " + std::to_string(cards.size()) + " cards";
  return Found::a_mix;
}

// True when the backup folder beside the card file holds a backup of
// `cards`.
bool has_backup_of(const std::filesystem::path& card_file, const std::vector<CardRecord>& cards) {
  std::error_code none;
  for (std::filesystem::directory_iterator entry(backup_folder_of(card_file), none), end;
       !none && entry != end; entry.increment(none)) {
    if (backup_stamp(card_file.filename().string(), entry->path().filename().string()).nth != 0 &&
        dump_cards_of(entry->path()) == cards) {
      return true;
    }
  }
  return false;
}

// Which of the changes a cut finds unsynced reached the disk, and which write
// among them is torn (from 1; 0 none).
struct Reached {
  std::vector<bool> changes;
  std::size_t torn = 0;
  std::string said;
};

// At most `most` places among `count`, spread over them.
std::vector<std::size_t> spread(std::size_t count, std::size_t most) {
  std::vector<std::size_t> places;
  for (std::size_t k = 0; k < std::min(count, most); ++k)
    places.push_back(k * count / std::min(count, most));
  return places;
}

// The ways a disk may have dealt with the changes `writes` of a cut (true for
// a write): none reached it (what the syncs alone left) or all; each alone,
// or all but it; those before a write in order, it torn; and a few chosen at
// random, a write among them torn.
std::vector<Reached> ways_to_reach(const std::vector<bool>& writes, std::size_t cut) {
  const std::size_t n = writes.size();
  std::vector<Reached> ways = {{std::vector<bool>(n, false), 0, "none reached the disk"}};
  if (n == 0) return ways;
  ways.push_back({std::vector<bool>(n, true), 0, "all reached the disk"});
  for (std::size_t i : spread(n, 24)) {
    Reached alone{std::vector<bool>(n, false), 0, "only change " + std::to_string(i + 1)};
    alone.changes[i] = true;
    Reached but{std::vector<bool>(n, true), 0, "all but change " + std::to_string(i + 1)};
    but.changes[i] = false;
    ways.push_back(alone);
    ways.push_back(but);
    if (writes[i]) {
      Reached in_order{std::vector<bool>(n, false), i + 1,
                       "in order to change " + std::to_string(i + 1) + ", torn"};
      for (std::size_t j = 0; j < i; ++j) in_order.changes[j] = true;
      ways.push_back(in_order);
    }
  }
  std::mt19937 random(static_cast<unsigned>(cut));
  for (int k = 0; k < 6; ++k) {
    Reached some{std::vector<bool>(n, false), 0, "chosen at random (" + std::to_string(k) + ")"};
    for (std::size_t i = 0; i < n; ++i) some.changes[i] = random() % 2 == 0;
    const std::size_t torn = random() % n;
    if (writes[torn]) some.torn = torn + 1;
    ways.push_back(some);
  }
  return ways;
}

}  // namespace

TEST(PowerLoss, EveryCutLeavesTheOldCardsOrTheNewAndKeepsAConfirmedUpdate) {
  PowerCutRecorder recorder;  // SQLite's default VFS while the test runs
  for (const Operation& op : kOperations) {
    TestFolder folder;
    const std::vector<CardRecord> before = op.before();
    const std::vector<CardRecord> after = op.after(before);
    if (op.make) {
      op.make(folder / "1948B", before);
    } else {
      load_cards(folder, before);
    }
    recorder.start(folder / "1948B");
    const bool confirmed = op.run(folder / "1948B");
    recorder.stop();
    ASSERT_TRUE(confirmed) << op.name;
    ASSERT_EQ(dump_cards(folder), after) << op.name << ": not what the operation should do";
    // The card file's sync and the folder's at least, and in place the
    // journal's syncs too; a file made anew beside, which takes its name only
    // when whole, may be written without a journal.
    ASSERT_GE(recorder.sync_points(), op.new_file ? 2u : 3u) << op.name << "\n"
                                                             << recorder.events();

    // Each cut before a sync point, with the changes made since the last one
    // on the disk in the ways a disk may have dealt with them.
    bool new_seen = false;
    for (std::size_t cut = 0; cut <= recorder.sync_points(); ++cut) {
      for (const Reached& way : ways_to_reach(recorder.unsynced(cut), cut)) {
        const std::string n = std::to_string(recorder.sync_points());
        const std::string at = std::string(op.name) +
                               (cut == recorder.sync_points()
                                    ? ", cut after the last of " + n + " syncs"
                                    : ", cut before sync " + std::to_string(cut + 1) + " of " + n) +
                               ", " + way.said;
        TestFolder copy;
        recorder.replay(cut, way.changes, way.torn, copy.path(), "1948B");
        std::string why;
        const Found found =
            after_the_cut(copy / "1948B", before, after, op.version_after, op.new_file, why);
        EXPECT_TRUE(found == Found::old_cards || found == Found::new_cards)
            << at << ": " << why << "\n"
            << recorder.events();
        if (op.keeps_backup && found == Found::new_cards) {
          EXPECT_TRUE(has_backup_of(copy / "1948B", before))
              << at << ": the new cards are on the disk, the backup of the old is not\n"
              << recorder.events();
        }
        // After the last sync point the operation has said it is done.
        if (cut == recorder.sync_points()) {
          EXPECT_EQ(found, Found::new_cards) << at << ": the confirmed operation is lost\n"
                                             << recorder.events();
        }
        if (way.torn != 0 || !way.said.starts_with("none")) continue;
        // Once the new cards are synced, no later cut brings back the old.
        if (new_seen) {
          EXPECT_NE(found, Found::old_cards) << at << "\n" << recorder.events();
        }
        new_seen = new_seen || found == Found::new_cards;
      }
    }
  }
}
