#include <string>

#include "store/card_connection.h"
#include "store/card_database.h"
#include "store/card_schema.h"
#include "store/transaction.h"

// The upgrade of a card file of version 1, 2 or 3 to version 4.

namespace {

// Turns a file of version 1, 2 or 3 into one of version 4 inside a write
// transaction that has begun: see upgrade_in_transaction.
int write_as_current(const Database& db, int found) {
  const bool with_history = found != kFirstCardFileVersion ||
                            verify_schema(db, kSchemaVersion1WithHistory) == FileStatus::ok();
  std::string sql = "ALTER TABLE card RENAME TO card_before;";
  sql += std::string(kCardTable) + ";";
  if (found == kFirstCardFileVersion) {
    sql +=
        "INSERT INTO card (card_key, seq, record) "
        "SELECT substr(record, 1, 4), seq, record FROM card_before ORDER BY substr(record, 1, 4);";
  } else {
    // A record joined as text is kept under its first 4 characters, as text,
    // which the key check of the table asks; one joined as bytes keeps its
    // key, which the check refuses unless it is the record's own.
    sql +=
        "INSERT INTO card (card_key, seq, record) "
        "SELECT CASE WHEN typeof(record) = 'blob' THEN card_key ELSE substr(record, 1, 4) END, "
        "seq, record FROM (SELECT card_key, seq, CASE WHEN typeof(card_key) = 'blob' AND "
        "typeof(first_name) = 'blob' AND typeof(last_name) = 'blob' AND typeof(rest) = 'blob' "
        "THEN CAST(card_key || first_name || last_name || rest AS BLOB) "
        "ELSE card_key || first_name || last_name || rest END AS record "
        "FROM card_before) ORDER BY card_key;";
  }
  sql += "DROP TABLE card_before;";
  sql += std::string(kLastNameIndex) + ";";
  if (!with_history) sql += std::string(kPriceHistoryTable) + ";";
  if (found != kCardPricesCardFileVersion) sql += std::string(kCardPriceTable) + ";";
  sql += "PRAGMA user_version = " + std::to_string(kCardFileVersion) + ";";
  return db.exec(sql.c_str());
}

// Writes a file of version 1, 2 or 3 as one of version 4 in a transaction of
// its own that first runs the integrity check. Another program may have
// upgraded the file meanwhile; then nothing is written and
// `upgraded_elsewhere` is set.
FileStatus rewrite_as_current(const Database& db, bool& upgraded_elsewhere) {
  Transaction transaction(db);
  if (!transaction.began()) return status_from_sqlite(transaction.begin_result());
  int found = 0;
  if (int rc = pragma_value(db, "PRAGMA user_version", found); rc != SQLITE_OK) {
    return status_from_sqlite(rc);
  }
  if (found == kCardFileVersion) {
    upgraded_elsewhere = true;
    return FileStatus::ok();
  }
  if (found < kFirstCardFileVersion || found > kCardPricesCardFileVersion) {
    return FileStatus::not_a_card_file();
  }
  // No write goes into a damaged file, the upgrade's neither.
  if (int rc = check_before_write(db); rc != SQLITE_OK) return status_from_sqlite(rc);
  // SQLite's key check refuses a record that the old file keeps under another
  // key than its own: a damaged record, not a failure of the database.
  if (int rc = write_as_current(db, found); rc != SQLITE_OK) {
    return (rc & 0xFF) == SQLITE_CONSTRAINT ? FileStatus::damaged_record() : status_from_sqlite(rc);
  }
  if (int rc = transaction.commit(); rc != SQLITE_OK) return status_from_sqlite(rc);
  return FileStatus::ok();
}

}  // namespace

int upgrade_in_transaction(const Database& db, bool& upgraded) {
  upgraded = false;
  int found = 0;
  if (int rc = pragma_value(db, "PRAGMA user_version", found); rc != SQLITE_OK) return rc;
  if (found == kCardFileVersion) return SQLITE_OK;
  // Another program made the file something this program does not write.
  if (found < kFirstCardFileVersion || found > kCardPricesCardFileVersion) return SQLITE_SCHEMA;
  const int rc = write_as_current(db, found);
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
