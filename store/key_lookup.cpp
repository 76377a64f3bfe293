/*
 * Seeks a key with one prepared statement, then with a second when the first finds no row.
 */
#include "store/key_lookup.h"

#include "store/card_database.h"

int KeyLookup::prepare(const Database& db, const CardFileVersion& version) {
  const int rc = as_bytes_.prepare(db, version.read_key);
  if (rc != SQLITE_OK) return rc;
  return as_text_.prepare(db, version.read_key_as_text);
}

int KeyLookup::find(std::string_view key) {
  found_as_text_ = false;
  as_bytes_.bind_blob(1, key);
  const int rc = as_bytes_.step();
  // A row or an error ends the search; the flag stays false.
  if (rc != SQLITE_DONE) return rc;
  as_bytes_.reset();
  found_as_text_ = true;
  as_text_.bind_blob(1, key);
  return as_text_.step();
}

// Either statement may be the one find() left mid-row.
void KeyLookup::reset() {
  as_bytes_.reset();
  as_text_.reset();
}
