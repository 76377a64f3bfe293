#include "store/card_connection.h"
#include "store/card_database.h"
#include "store/card_schema.h"

FileStatus private_copy(const Database& file, Database& out, int& version) {
  sqlite3* raw = nullptr;
  // A private temporary file that SQLite removes when the copy is closed: its
  // pages stay within the page cache, where a copy in memory would hold the
  // whole card file.
  const int rc = sqlite3_open_v2("", &raw, SQLITE_OPEN_READWRITE | kOpenFlags, nullptr);
  Database copy(raw);
  if (rc != SQLITE_OK) return FileStatus::permanent_error();
  make_safe(copy, kBusyTimeoutMs);
  file.start_operation();
  sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", file.get(), "main");
  if (backup == nullptr) return status_from_sqlite(sqlite3_errcode(copy.get()));
  const int stepped = sqlite3_backup_step(backup, -1);
  if (const int finished = sqlite3_backup_finish(backup);
      stepped != SQLITE_DONE || finished != SQLITE_OK) {
    return status_from_sqlite(stepped != SQLITE_DONE ? stepped : finished);
  }
  if (FileStatus s = verify_card_database(copy, version); !(s == FileStatus::ok())) return s;
  if (version != kCardFileVersion) {
    if (FileStatus s = upgrade_card_database(copy, version); !(s == FileStatus::ok())) return s;
  }
  out = std::move(copy);
  return FileStatus::ok();
}
