#include "store/card_schema.h"

#include "store/card_connection.h"
#include "store/card_file_version.h"
#include "store/transaction.h"

// Compares row by row, so `schema` must be sorted by name and its SQL must match the stored text
// exactly.
FileStatus verify_schema(const Database& db, std::span<const SchemaObject> schema) {
  Statement st;
  int rc = st.prepare(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY name");
  if (rc != SQLITE_OK) return open_failure(rc, false);
  std::size_t seen = 0;
  while ((rc = st.step()) == SQLITE_ROW) {
    // An extra object ends the check here, before the index runs past the span; a missing one
    // shows in the final count, if not as a mismatch earlier.
    if (seen == schema.size()) return FileStatus::not_a_card_file();
    const SchemaObject& want = schema[seen++];
    if (st.column_text(0) != want.type || st.column_text(1) != want.name ||
        st.column_text(2) != want.table || st.column_text(3) != want.sql) {
      return FileStatus::not_a_card_file();
    }
  }
  if (rc != SQLITE_DONE) return open_failure(rc, false);
  return seen == schema.size() ? FileStatus::ok() : FileStatus::not_a_card_file();
}

FileStatus verify_card_database(const Database& db, int& version) {
  int app = 0;
  version = 0;
  if (int rc = pragma_value(db, "PRAGMA application_id", app); rc != SQLITE_OK) {
    return open_failure(rc, false);
  }
  int found = 0;
  if (int rc = pragma_value(db, "PRAGMA user_version", found); rc != SQLITE_OK) {
    return open_failure(rc, false);
  }
  if (app != kCardFileApplicationId || found <= 0) {  // no version at all
    return FileStatus::not_a_card_file();
  }
  // Set before the lookup, so a file marked 5 fails yet still reports 5, while a foreign file
  // reports 0.
  version = found;
  const CardFileVersion* reader = card_file_version_of(found);
  if (reader == nullptr) return FileStatus::not_a_card_file();  // newer than this program
  return reader->holds_schema(db);
}

namespace {

// The whole of the current schema with its marks, for a new file.
std::string current_schema_sql() {
  std::string sql;
  for (const SchemaObject& object : kSchema) sql += std::string(object.sql) + ";";
  sql += "PRAGMA application_id = " + std::to_string(kCardFileApplicationId) + ";";
  sql += "PRAGMA user_version = " + std::to_string(kCardFileVersion) + ";";
  return sql;
}

}  // namespace

int write_current_schema(const Database& db, std::string& words) {
  Transaction transaction(db);
  int rc = transaction.begin_result();
  if (rc == SQLITE_OK) rc = db.exec(current_schema_sql().c_str());
  if (rc == SQLITE_OK) rc = transaction.commit();
  if (rc != SQLITE_OK) words = db.error_message();
  return rc;
}

int card_file_version(const Database& db) {
  int version = 0;
  return verify_card_database(db, version) == FileStatus::ok() ? version : 0;
}

bool holds_writable_schema(const Database& db) {
  int version = 0;
  return verify_card_database(db, version) == FileStatus::ok() && version == kCardFileVersion;
}

// Until the index is made again the file fails its schema check: the second row is then
// card_price.
int drop_last_name_index(const Database& db) { return db.exec("DROP INDEX card_by_last_name"); }
int create_last_name_index(const Database& db, int sort_kib) {
  if (sort_kib == kBatchCacheKiB) return db.exec(kLastNameIndex);
  set_cache_kib(db, sort_kib);
  const int rc = db.exec(kLastNameIndex);
  // Goes back to the batch size, not to whatever was set before, and also after a failed build.
  set_cache_kib(db, kBatchCacheKiB);
  return rc;
}
