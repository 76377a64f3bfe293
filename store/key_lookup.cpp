#include "store/key_lookup.h"

#include "store/card_sql.h"

int KeyLookup::prepare(const Database& db) {
  const int rc = as_bytes_.prepare(db, card_sql::kReadKey);
  return rc == SQLITE_OK ? as_text_.prepare(db, card_sql::kReadKeyAsText) : rc;
}

int KeyLookup::find(std::string_view key) {
  found_as_text_ = false;
  as_bytes_.bind_blob(1, key);
  const int rc = as_bytes_.step();
  if (rc != SQLITE_DONE) return rc;
  as_bytes_.reset();
  found_as_text_ = true;
  as_text_.bind_blob(1, key);
  return as_text_.step();
}

void KeyLookup::reset() {
  as_bytes_.reset();
  as_text_.reset();
}
