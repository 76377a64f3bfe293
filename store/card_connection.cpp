#include "store/card_connection.h"

#include <string>

// How a connection to a card file is set up and asked, below the card
// database and every version of it.

FileStatus open_failure(int rc, bool creating) {
  switch (rc & 0xFF) {
    case SQLITE_CANTOPEN:
      return creating ? FileStatus::cannot_create() : FileStatus::permanent_error();
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
      return FileStatus::no_permission();
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return FileStatus::not_a_card_file();
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return FileStatus::locked();
    default:
      return FileStatus::permanent_error();
  }
}

void set_cache_kib(const Database& db, int kib) {
  db.exec(("PRAGMA cache_size = -" + std::to_string(kib)).c_str());
}

void make_safe(Database& db, int busy_timeout_ms) {
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_extended_result_codes(db.get(), 1);
  db.set_busy_timeout(busy_timeout_ms);
  // EXTRA: as FULL, and the folder is synced after the journal is deleted, so
  // that a power cut cannot bring back the journal of a committed update.
  db.exec("PRAGMA synchronous = EXTRA");
  // Every page read is checked for cells that overlap or overrun it.
  db.exec("PRAGMA cell_size_check = ON");
  set_cache_kib(db, kProgramCacheKiB);
}

int pragma_value(const Database& db, const char* sql, int& value) {
  Statement st;
  int rc = st.prepare(db, sql);
  if (rc != SQLITE_OK) return rc;
  rc = st.step();
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
  value = static_cast<int>(st.column_int(0));
  return SQLITE_OK;
}
