#include <string>

#include "store/card_connection.h"
#include "store/card_database.h"
#include "store/card_file_version.h"
#include "store/card_schema.h"
#include "store/transaction.h"

// The upgrade of a card file of an older version to the current one: what
// every upgrade does; what each version copies is in its own file.

int write_as_current(const Database& db, const char* copy_rows, bool add_history,
                     bool add_card_prices) {
  std::string sql = "ALTER TABLE card RENAME TO card_before;";
  sql += std::string(kCardTable) + ";";
  sql += std::string(copy_rows) + ";";
  sql += "DROP TABLE card_before;";
  sql += std::string(kLastNameIndex) + ";";
  if (add_history) sql += std::string(kPriceHistoryTable) + ";";
  if (add_card_prices) sql += std::string(kCardPriceTable) + ";";
  sql += "PRAGMA user_version = " + std::to_string(kCardFileVersion) + ";";
  return db.exec(sql.c_str());
}

namespace {

// The reader of an older version that the file holds now, read again under
// the write transaction's lock; SQLite's result, SQLITE_SCHEMA for a version
// this program does not write, and no reader for the current version.
int older_version(const Database& db, const CardFileVersion*& older) {
  older = nullptr;
  int found = 0;
  if (int rc = pragma_value(db, "PRAGMA user_version", found); rc != SQLITE_OK) return rc;
  if (found == kCardFileVersion) return SQLITE_OK;
  older = card_file_version_of(found);
  return older != nullptr ? SQLITE_OK : SQLITE_SCHEMA;
}

// Writes a file of version 1, 2 or 3 as one of version 4 in a transaction of
// its own that first runs the integrity check. Another program may have
// upgraded the file meanwhile; then nothing is written and
// `upgraded_elsewhere` is set.
FileStatus rewrite_as_current(const Database& db, bool& upgraded_elsewhere) {
  Transaction transaction(db);
  if (!transaction.began()) return status_from_sqlite(transaction.begin_result());
  const CardFileVersion* older = nullptr;
  if (int rc = older_version(db, older); rc != SQLITE_OK) {
    return rc == SQLITE_SCHEMA ? FileStatus::not_a_card_file() : status_from_sqlite(rc);
  }
  if (older == nullptr) {
    upgraded_elsewhere = true;
    return FileStatus::ok();
  }
  // No write goes into a damaged file, the upgrade's neither.
  if (int rc = check_before_write(db); rc != SQLITE_OK) return status_from_sqlite(rc);
  // SQLite's key check refuses a record that the old file keeps under another
  // key than its own: a damaged record, not a failure of the database.
  if (int rc = older->upgrade(db); rc != SQLITE_OK) {
    return (rc & 0xFF) == SQLITE_CONSTRAINT ? FileStatus::damaged_record() : status_from_sqlite(rc);
  }
  if (int rc = transaction.commit(); rc != SQLITE_OK) return status_from_sqlite(rc);
  return FileStatus::ok();
}

}  // namespace

int upgrade_in_transaction(const Database& db, bool& upgraded) {
  upgraded = false;
  // Another program may have made the file something this program does not
  // write (SQLITE_SCHEMA), or upgraded it already.
  const CardFileVersion* older = nullptr;
  if (int rc = older_version(db, older); rc != SQLITE_OK || older == nullptr) return rc;
  const int rc = older->upgrade(db);
  upgraded = rc == SQLITE_OK;
  return rc;
}

FileStatus upgrade_card_database(const Database& db, int& version) {
  const CacheSize batch(db, kBatchCacheKiB);
  bool upgraded_elsewhere = false;
  if (FileStatus s = rewrite_as_current(db, upgraded_elsewhere); s.is_failure()) return s;
  if (!upgraded_elsewhere) compact_card_database(db);
  return verify_card_database(db, version);
}

void compact_card_database(const Database& db) {
  // A failure leaves the file as sound as it was, only less compact.
  db.exec("VACUUM");
}
