#include "store/card_backup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>
#include <vector>

#include "store/card_database.h"
#include "store/card_file_diagnosis.h"
#include "store/damage_check.h"
#include "store/pending_file.h"
#include "store/stale_pending.h"
#include "store/transaction.h"

namespace {

// Copies every page of `from` into `to` in one step, as one transaction on
// `to`. Both connections wait for locks within their busy timeouts. When
// `backed_up` is known, only while `to` is exactly as it found it: its mark is
// read under the lock that the copy takes on `to` before it writes a page, so
// that no other program's change can fall between the look and the copy. A
// change since is refused, and `to` is left as it is.
FileStatus copy_pages(const Database& from, const Database& to, std::string& error,
                      const SoundMark& backed_up = SoundMark{}) {
  from.start_operation();
  to.start_operation();
  sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
  if (backup == nullptr) {
    error = to.error_message();
    return status_from_sqlite(sqlite3_errcode(to.get()));
  }
  // A step of no pages takes the write lock on `to` and keeps it to the end.
  int stepped = sqlite3_backup_step(backup, 0);
  if (stepped == SQLITE_OK && backed_up.known) {
    SoundMark now;
    const int read = read_mark(to, now);
    if (read != SQLITE_OK || !unchanged_since(backed_up, now)) {
      sqlite3_backup_finish(backup);  // nothing was written: the lock goes
      if (read != SQLITE_OK) {
        error = std::string("the card file's header cannot be read: ") + sqlite3_errstr(read);
        return status_from_sqlite(read);
      }
      error =
          "another program changed the card file after its backup was made; run the command "
          "again";
      return FileStatus::other_failure();
    }
  }
  if (stepped == SQLITE_OK) stepped = sqlite3_backup_step(backup, -1);
  const int finished = sqlite3_backup_finish(backup);
  if (stepped == SQLITE_DONE && finished == SQLITE_OK) return FileStatus::ok();
  error = to.error_message();
  return status_from_sqlite(finished != SQLITE_OK ? finished : stepped);
}

// Opens the empty file `path` that is to receive a copy's pages. Every page,
// the header with the card file's marks among them, comes from the file
// copied, so the file gets no schema of its own; the copy is checked after.
FileStatus open_new_copy(const std::filesystem::path& path, Database& copy, std::string& error) {
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  copy = Database(raw);
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(copy.get(), 1);
    // No other connection opens the file before it is renamed into place,
    // and it is renamed only once it is whole, synced and checked: a kill
    // part-way leaves a file that never takes the name, so it needs no
    // journal and no sync of its own.
    if (const int set = copy.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF");
        set != SQLITE_OK) {
      error = copy.error_message();
      return status_from_sqlite(set);
    }
    return FileStatus::ok();
  }
  error = copy.error_message();
  return FileStatus::cannot_create();
}

// Copies the pages of the open card file `from` into `pending`, a new file
// made beside `dest`, and lets `from` go.
FileStatus copy_into_pending(Database& from, const std::filesystem::path& dest,
                             PendingFile& pending, CopyReport& report) {
  if (!pending.create(dest, report.failure)) {
    report.stage = CopyReport::Stage::destination;
    return FileStatus::cannot_create();
  }
  {
    Database copy;
    FileStatus made = open_new_copy(pending.path(), copy, report.failure);
    if (made.is_failure()) {
      report.stage = CopyReport::Stage::destination;
      return made;
    }
    // The pages are copied under the lock of a read transaction begun here,
    // in which the mark of the file copied is read too; it ends before the
    // copy is closed.
    const Transaction read(from, "BEGIN");
    if (!read.began() || from.exec("SELECT 1 FROM sqlite_schema LIMIT 1") != SQLITE_OK ||
        read_mark(from, report.source) != SQLITE_OK) {
      report.source = SoundMark{};
    }
    if (made = copy_pages(from, copy, report.failure); made.is_failure()) {
      report.stage = CopyReport::Stage::destination;
      return made;
    }
  }
  from.reset();
  return FileStatus::ok();
}

// Puts the copy in place as `dest`.
BackupInProgress::Place place_as(const std::filesystem::path& dest, bool replace) {
  return [dest, replace](PendingFile& pending, CopyReport& report, std::filesystem::path& made) {
    if (!pending.put_in_place(dest, replace, report.failure)) {
      report.stage = CopyReport::Stage::destination;
      return FileStatus::permanent_error();
    }
    made = dest;
    return FileStatus::ok();
  };
}

// Checks the copy in `pending` as the check command does, and only then puts
// it in place.
FileStatus check_and_place(PendingFile& pending, CopyReport& report,
                           const BackupInProgress::Place& place, std::filesystem::path& made,
                           int cache_kib = 0) {
  CardFileCheck& check = report.check;
  if (const FileStatus s = check_card_file(pending.path(), check, cache_kib); s.is_failure()) {
    check.problems.push_back("the copy does not open as a card file (file status " + s.text() +
                             ")");
  }
  if (!check.sound()) {
    report.stage = CopyReport::Stage::check;
    return FileStatus::damaged_record();
  }
  if (const FileStatus placed = place(pending, report, made); placed.is_failure()) return placed;
  report.source.known = !report.source.path.empty();
  return FileStatus::ok();
}

// Copies the open card file `from` into a new file that becomes `dest` once
// it is synced and sound.
FileStatus copy_to_new_file(Database& from, const std::filesystem::path& dest, bool replace,
                            CopyReport& report) {
  PendingFile pending;
  if (const FileStatus s = copy_into_pending(from, dest, pending, report); s.is_failure()) {
    return s;
  }
  std::filesystem::path made;
  return check_and_place(pending, report, place_as(dest, replace), made);
}

// True when the card file, which opens, holds only sound records and passes
// SQLite's integrity check.
bool is_sound(const std::filesystem::path& cardfile) {
  CardFileCheck check;
  return !check_card_file(cardfile, check).is_failure() && check.sound();
}

// Makes the backup `from` a new card file in the place of one that cannot be
// used, which is kept aside with its companions: a link to it under the new
// name first, then the journal and the log moved beside that, then the new
// file renamed over the old name. A kill between leaves both names.
FileStatus replace_keeping_aside(Database& from, const std::filesystem::path& cardfile,
                                 CopyReport& report) {
  const std::filesystem::path aside = aside_name(cardfile, ".damaged-");
  if (::link(cardfile.c_str(), aside.c_str()) != 0) {
    report.stage = CopyReport::Stage::destination;
    report.failure =
        "cannot keep the file aside as " + aside.string() + ": " + std::strerror(errno);
    return FileStatus::permanent_error();
  }
  std::vector<std::string> moved;  // the companions moved aside
  // On a failure, the card file is left as it was, with its companions.
  const auto undo = [&] {
    for (const std::string& companion : moved) {
      std::rename((aside.string() + companion).c_str(), (cardfile.string() + companion).c_str());
    }
    ::unlink(aside.c_str());
  };
  for (const char* companion : {"-journal", "-wal", "-shm"}) {
    const std::string there = cardfile.string() + companion;
    struct stat info {};
    if (::lstat(there.c_str(), &info) != 0) continue;
    if (std::rename(there.c_str(), (aside.string() + companion).c_str()) != 0) {
      report.stage = CopyReport::Stage::destination;
      report.failure = "cannot move " + there + " aside: " + std::strerror(errno);
      undo();
      return FileStatus::permanent_error();
    }
    moved.emplace_back(companion);
  }
  const FileStatus made = copy_to_new_file(from, cardfile, true, report);
  if (made.is_failure()) {
    undo();
  } else {
    report.kept_aside = aside;
  }
  return made;
}

}  // namespace

FileStatus backup_card_file(const std::filesystem::path& cardfile,
                            const std::filesystem::path& dest, bool replace, CopyReport& report) {
  report = CopyReport();
  Database source;
  int version = 0;
  if (const FileStatus s =
          open_card_database(cardfile, kBusyTimeoutMs, OpenMode::read_only, source, version);
      s.is_failure()) {
    report.stage = CopyReport::Stage::source;
    return s;
  }
  return copy_to_new_file(source, dest, replace, report);
}

struct BackupInProgress::State {
  PendingFile pending;
  CopyReport report;
  Place place;
  std::filesystem::path made;
  FileStatus status = FileStatus::ok();
  SoundMark source;
  int check_cache_kib = 0;
  std::jthread thread;  // the last member: joined before the rest goes
};

BackupInProgress::BackupInProgress() = default;
BackupInProgress::~BackupInProgress() = default;

FileStatus BackupInProgress::start(const std::filesystem::path& cardfile,
                                   const std::filesystem::path& dest, bool replace,
                                   CopyReport& report, Place place) {
  state_ = std::make_unique<State>();
  State& state = *state_;
  state.check_cache_kib = beside_work_ ? kCheckBesideWorkCacheKiB : 0;
  Database source;
  int version = 0;
  FileStatus s = open_card_database(cardfile, kBusyTimeoutMs, OpenMode::read_only, source, version);
  if (s.is_failure()) {
    state.report.stage = CopyReport::Stage::source;
  } else {
    s = copy_into_pending(source, dest, state.pending, state.report);
  }
  if (s.is_failure()) {
    report = std::move(state.report);
    state_.reset();
    return s;
  }
  state.source = state.report.source;
  state.source.known = !state.source.path.empty();
  state.place = place ? std::move(place) : place_as(dest, replace);
  state.thread = std::jthread([&state] {
    state.status = check_and_place(state.pending, state.report, state.place, state.made,
                                   state.check_cache_kib);
  });
  report = CopyReport();
  return FileStatus::ok();
}

void BackupInProgress::check_beside_work() { beside_work_ = true; }

const SoundMark& BackupInProgress::source() const {
  static const SoundMark none;
  return state_ ? state_->source : none;
}

FileStatus BackupInProgress::finish(CopyReport& report, std::filesystem::path& made) {
  made.clear();
  if (!state_) return FileStatus::permanent_error();
  state_->thread.join();
  report = std::move(state_->report);
  made = state_->made;
  const FileStatus status = state_->status;
  state_.reset();
  return status;
}

FileStatus restore_card_file(const std::filesystem::path& backup,
                             const std::filesystem::path& cardfile, CopyReport& report, bool force,
                             const SoundMark& backed_up) {
  report = CopyReport();
  if (const FileStatus s = check_card_file(backup, report.check); s.is_failure()) {
    report.stage = CopyReport::Stage::source;
    return s;
  }
  if (!report.check.sound()) {
    report.stage = CopyReport::Stage::check;
    return FileStatus::damaged_record();
  }
  Database from;
  int version = 0;
  if (const FileStatus s =
          open_card_database(backup, kBusyTimeoutMs, OpenMode::read_only, from, version);
      s.is_failure()) {
    report.stage = CopyReport::Stage::source;
    return s;
  }
  struct stat info {};
  const bool exists = ::stat(cardfile.c_str(), &info) == 0;
  if (!exists || (S_ISREG(info.st_mode) && info.st_size == 0)) {
    return copy_to_new_file(from, cardfile, exists, report);
  }
  // Opening the card file rolls back a journal that a killed program left,
  // before a page of the backup is written. A file of an older version is
  // opened as it is, not upgraded: every page of it is replaced, and an
  // upgrade would be a change of its own after its backup was made.
  Database to;
  const FileStatus opened =
      open_card_database(cardfile, kBusyTimeoutMs, OpenMode::existing_only, to, version);
  const bool unusable = opened == FileStatus::not_a_card_file() ||
                        opened == FileStatus::permanent_error() ||
                        (!opened.is_failure() && !is_sound(cardfile));
  if (unusable) {
    to.reset();
    report.kept_was_card_file = has_card_file_marks(cardfile);
    if (!report.kept_was_card_file && !force) {
      report.stage = CopyReport::Stage::destination;
      report.refused_foreign = true;
      return opened.is_failure() ? opened : FileStatus::not_a_card_file();
    }
    // A damaged card file that a link leads to is kept aside and replaced
    // beside it, as a sound one is written through the link, so that the
    // link leads to the restored cards. Anything else that is there (a
    // device, a pipe, another file) is never replaced through a link: the
    // link itself is kept aside.
    std::error_code unresolved;
    std::filesystem::path target = cardfile;
    if (report.kept_was_card_file && std::filesystem::is_symlink(cardfile, unresolved)) {
      target = std::filesystem::canonical(cardfile, unresolved);
      if (unresolved) target = cardfile;
    }
    return replace_keeping_aside(from, target, report);
  }
  if (opened.is_failure()) {
    report.stage = CopyReport::Stage::destination;
    return opened;
  }
  if (const FileStatus s = copy_pages(from, to, report.failure, backed_up); s.is_failure()) {
    report.stage = CopyReport::Stage::destination;
    return s;
  }
  return FileStatus::ok();
}
