#include "store/card_backup.h"

#include <sys/stat.h>

#include <cstring>

#include "store/card_database.h"
#include "store/pending_file.h"

namespace {

// SQLite's words for the last failure on `db`, with the system's reason when
// a call of the system failed: "disk I/O error (File too large)".
std::string failure_words(const Database& db) {
  std::string words = db.error_message();
  if (const int system = sqlite3_system_errno(db.get()); system != 0) {
    words += " (" + std::string(std::strerror(system)) + ")";
  }
  return words;
}

// Copies every page of `from` into `to` in one step, as one transaction on
// `to`. Both connections wait for locks within their busy timeouts.
FileStatus copy_pages(const Database& from, const Database& to, std::string& error) {
  from.start_operation();
  to.start_operation();
  sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
  if (backup == nullptr) {
    error = failure_words(to);
    return status_from_sqlite(sqlite3_errcode(to.get()));
  }
  const int stepped = sqlite3_backup_step(backup, -1);
  const int finished = sqlite3_backup_finish(backup);
  if (stepped == SQLITE_DONE && finished == SQLITE_OK) return FileStatus::ok();
  error = failure_words(to);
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
    return FileStatus::ok();
  }
  error = failure_words(copy);
  return FileStatus::cannot_create();
}

// Copies the open card file `from` into a new file that becomes `dest` once
// it is synced and sound.
FileStatus copy_to_new_file(Database& from, const std::filesystem::path& dest, bool replace,
                            CopyReport& report) {
  PendingFile pending;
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
    if (made = copy_pages(from, copy, report.failure); made.is_failure()) {
      report.stage = CopyReport::Stage::destination;
      return made;
    }
  }
  from.reset();
  CardFileCheck& check = report.check;
  if (const FileStatus s = check_card_file(pending.path(), check); s.is_failure()) {
    check.problems.push_back("the copy does not open as a card file (file status " + s.text() +
                             ")");
  }
  if (!check.sound()) {
    report.stage = CopyReport::Stage::check;
    return FileStatus::damaged_record();
  }
  if (!pending.put_in_place(replace, report.failure)) {
    report.stage = CopyReport::Stage::destination;
    return FileStatus::permanent_error();
  }
  return FileStatus::ok();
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

FileStatus restore_card_file(const std::filesystem::path& backup,
                             const std::filesystem::path& cardfile, CopyReport& report) {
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
  // before a page of the backup is written.
  Database to;
  if (const FileStatus s =
          open_card_database(cardfile, kBusyTimeoutMs, OpenMode::existing_only, to, version);
      s.is_failure()) {
    report.stage = CopyReport::Stage::destination;
    return s;
  }
  if (const FileStatus s = copy_pages(from, to, report.failure); s.is_failure()) {
    report.stage = CopyReport::Stage::destination;
    return s;
  }
  return FileStatus::ok();
}
