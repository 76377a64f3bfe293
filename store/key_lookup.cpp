/*
 * Looks a card up with two prepared statements chosen for the file's schema version; the second
 * runs only when the first ends without a row, and a flag tells `row` which of them holds the
 * result.
 */
#include "store/key_lookup.h"

#include "store/card_database.h"
#include "store/card_sql.h"

int KeyLookup::prepare(const Database& db, int version) {
  const bool version_1 = version == kFirstCardFileVersion;
  const bool parts = version == kClusteredCardFileVersion || version == kCardPricesCardFileVersion;
  const int rc = as_bytes_.prepare(db, version_1 ? card_sql::version_1::kFindKey
                                       : parts   ? card_sql::version_2::kReadKey
                                                 : card_sql::kReadKey);
  if (rc != SQLITE_OK) return rc;
  return as_text_.prepare(db, version_1 ? card_sql::version_1::kFindKeyAsText
                              : parts   ? card_sql::version_2::kReadKeyAsText
                                        : card_sql::kReadKeyAsText);
}

int KeyLookup::find(std::string_view key) {
  found_as_text_ = false;
  as_bytes_.bind_blob(1, key);
  // A row or a failure ends the search here, with `row` still on the bytes statement; only
  // SQLITE_DONE leads on.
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
