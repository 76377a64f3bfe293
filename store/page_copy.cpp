#include "store/page_copy.h"

#include <sqlite3.h>

#include "store/damage_check.h"
#include "store/transaction.h"

namespace {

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

}  // namespace

FileStatus copy_pages(const Database& from, const Database& to, std::string& error,
                      const SoundMark& backed_up) {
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

FileStatus copy_into_new_file(const Database& from, const std::filesystem::path& path,
                              SoundMark& mark, std::string& error) {
  Database copy;
  if (const FileStatus made = open_new_copy(path, copy, error); made.is_failure()) return made;
  // The pages are copied under the lock of a read transaction begun here,
  // in which the mark of the file copied is read too; it ends before the
  // copy is closed.
  const Transaction read(from, "BEGIN");
  if (!read.began() || from.exec("SELECT 1 FROM sqlite_schema LIMIT 1") != SQLITE_OK ||
      read_mark(from, mark) != SQLITE_OK) {
    mark = SoundMark{};
  }
  return copy_pages(from, copy, error);
}
