#pragma once

// What the batch store keeps of its open card file, shared by the files of
// its commands (batch_store.cpp: open, passes and checks; batch_load.cpp;
// batch_prices.cpp; batch_history.cpp). Only those include it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "store/batch_store.h"
#include "store/card_database.h"
#include "store/card_file_diagnosis.h"
#include "store/damage_check.h"
#include "store/transaction.h"

struct BatchStore::Impl {
  Database db;  // declared before any statement, which goes first

  // Begins an operation: no failure yet, and its waits for locks start now.
  void start() {
    held.reset();
    message.clear();
    db.start_operation();
  }

  // A failure: SQLite's own words for a lock held past the busy timeout
  // ("database is locked", or none at all once a transaction that did not
  // begin has gone) say nothing of whose lock it is.
  FileStatus failed(int rc) {
    damaged = damaged || is_damage(rc);
    const FileStatus status = status_from_sqlite(rc);
    if (status == FileStatus::locked()) {
      message = "another program holds the card file's lock; try again when it is done";
    }
    return status;
  }

  // Begins an operation that writes: none on a file found damaged.
  bool may_write() {
    if (!damaged) return true;
    message = damaged_message("");
    return false;
  }

  // In the write transaction just begun: the file passes SQLite's integrity
  // check, or the failure comes back (the file taken as damaged when the
  // check says so) and the transaction is not kept.
  FileStatus sound_to_write() {
    if (backed_up.known) {
      // Under the write lock: a change by another program since the backup
      // read the file would be in neither the backup nor what this writes.
      SoundMark now;
      if (int rc = read_mark(db, now); rc != SQLITE_OK) return abandon(rc);
      if (!unchanged_since(backed_up, now)) {
        message =
            "another program changed the card file after its backup was made; run the "
            "command again";
        return FileStatus::other_failure();
      }
    }
    std::string problem;
    const int rc = sound == nullptr ? check_before_write(db, &problem)
                                    : DamageCheck(sound).before_write(db, &problem);
    if (rc == SQLITE_OK) return FileStatus::ok();
    const FileStatus status = abandon(rc);
    if (is_damage(rc)) {
      message = damaged_message(problem);
    }
    return status;
  }

  static std::string damaged_message(const std::string& problem) {
    return "the file is damaged" + (problem.empty() ? "" : " (" + problem + ")") +
           ", see vurn-cardfile check";
  }

  // In the write transaction, once sound_to_write has passed: a file of an
  // older version is upgraded for the write that follows, which may then use
  // the statements of version 4. `upgraded` says so; the store takes the file
  // as version 4 once the transaction is kept (kept()), and a rollback undoes
  // the upgrade with the rest.
  int upgrade(bool& upgraded) {
    // The file's version is read again under the write lock: another program
    // may have upgraded it since it was opened, or restored an older backup.
    const int rc = upgrade_in_transaction(db, upgraded);
    if (rc == SQLITE_OK && !upgraded) set_version(kCardFileVersion);
    return rc;
  }

  // An upgrade that failed: SQLite's key check refuses a record of the old
  // file that is kept under another key than its own, which is damage.
  FileStatus upgrade_failed(int rc) {
    const FileStatus status = abandon(rc);
    if ((rc & 0xFF) == SQLITE_CONSTRAINT) message = damaged_message(message);
    if (rc == SQLITE_SCHEMA) {
      message = "another program made the card file of a version this program does not write";
    }
    return status;
  }

  // After the commit of a write transaction that upgrade() began: the file is
  // version 4, and the old table's free pages go.
  void kept(bool upgraded) {
    set_version(kCardFileVersion);
    if (upgraded) compact_card_database(db);
  }

  // The version of the open file and what reads it, chosen once when the
  // file is opened and again when it is upgraded.
  void set_version(int number) {
    version = number;
    reads = card_file_version_of(number);
  }

  // A failure inside a write transaction, which its guard then rolls back:
  // SQLite's words for it are kept first, since the rollback overwrites them.
  FileStatus abandon(int rc) {
    message = db.error_message();
    return failed(rc);
  }

  // A price update made and not yet kept: its page cache and its write
  // transaction, undone unless kept.
  struct HeldUpdate {
    explicit HeldUpdate(const Database& file) : cache(file, kBatchCacheKiB), transaction(file) {}
    CacheSize cache;
    Transaction transaction;
    bool upgraded = false;  // it upgraded the file: kept() compacts it
  };
  std::unique_ptr<HeldUpdate> held;  // goes before `db`

  std::string message;                     // the words of the last failure, kept past a rollback
  bool damaged = false;                    // SQLite has said so since the file was opened
  int version = 0;                         // of the open file, or of the newer file refused
  const CardFileVersion* reads = nullptr;  // the reader of the open file's version
  std::string refusal;                     // why the file was refused as not a card file
  std::shared_ptr<SoundMark> sound;        // the file as it was last found sound
  SoundMark backed_up;  // the file as its backup holds it, when the write must find it so
};

// The memory of the sort that builds the last-name index after a load's rows
// or after new prices: with the written pages in the cache, and the cards of
// a load beside them, a whole cache's worth would pass 16 MiB.
inline constexpr int kIndexSortKiB = 1024;

// The rows that one statement of a load or a price update writes: the cost
// of a statement's start and end is shared by all of them.
inline constexpr std::size_t kLoadRowsAStatement = 64;

// `insert` followed by `rows` rows of `row`, "(?, ?, ?)" say.
std::string rows_sql(const char* insert, const char* row, std::size_t rows);

// A card key as a number that sorts as its bytes do.
std::uint32_t key_number(std::string_view key);

// A record that is not sound, copied out of the row that holds it.
DamagedRecord damaged_record(std::int64_t seq, const RowRecord& row);
