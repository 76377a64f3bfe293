// Version 4, the one this program writes: the table clustered on the card key,
// each record kept whole as one value beside the key it is filed under and its
// place in the write order (card_schema.h holds its schema, which new files and
// every upgrade write).

#include "store/card_database.h"
#include "store/card_file_version.h"
#include "store/card_schema.h"

namespace {

// A record is read as one value; a read gives the key it is kept under after
// it, so that a record kept under another key than its own is never taken as
// sound, and its place in the write order (`seq`) after both where a statement
// reads that. A record stored as anything but bytes (text, say) is still met
// by every pass, so that it is reported as damaged and never skipped: such a
// key compares below every byte key, the empty one too, so "< x''" finds it
// without a function call for every row.
constexpr const char* kReadKey = "SELECT record, card_key, seq FROM card WHERE card_key = ?1";
constexpr const char* kReadKeyAsText =
    "SELECT record, card_key, seq FROM card WHERE card_key = CAST(?1 AS TEXT)";
// One b-tree in its own order: the table is clustered on the key.
constexpr const char* kByCardKey =
    "SELECT record, card_key, seq FROM card WHERE card_key > ?1 OR card_key < x'' ORDER BY "
    "card_key";
constexpr const char* kInWriteOrder = "SELECT record, card_key, seq FROM card ORDER BY seq";
// The passes of the programs, from the first record in their order: one
// b-tree each, read in its order with no term to test on every row. A pass
// that starts after a key skips the records up to it as it goes (a record
// held as anything but bytes sorts below them all and is never skipped).
constexpr const char* kPassByCardKey = "SELECT record, card_key FROM card ORDER BY card_key";
// The last-name index alone: it holds the whole record, and the key.
constexpr const char* kPassByLastName =
    "SELECT record, card_key FROM card ORDER BY substr(record, 16, 20), seq";

FileStatus holds_schema(const Database& db) { return verify_schema(db, kSchema); }

// The record, then the key it is kept under.
RowParts row(const Statement& st) {
  sqlite3_value* value = sqlite3_column_value(st.get(), 0);
  const int held = sqlite3_value_type(value);  // asked before its bytes, which may convert it
  const std::string_view record = value_bytes(value);
  RowParts parts = whole_record_row(record, held);
  sqlite3_value* key = sqlite3_column_value(st.get(), 1);
  const int key_held = sqlite3_value_type(key);
  parts.key_type = held_type_name(key_held);
  parts.key = value_bytes(key);
  parts.misfiled =
      kept_under_another_key(record, held == SQLITE_BLOB, parts.key, key_held == SQLITE_BLOB);
  return parts;
}

}  // namespace

const CardFileVersion& card_file_v4() {
  static const CardFileVersion version{
      .number = 4,
      .read_key = kReadKey,
      .read_key_as_text = kReadKeyAsText,
      .from_key = kByCardKey,
      .in_write_order = kInWriteOrder,
      .pass_by_card_key = kPassByCardKey,
      .pass_by_last_name = kPassByLastName,
      .whole_record = true,
      .keeps_card_prices = true,
      .holds_schema = holds_schema,
      .row = row,
  };
  return version;
}
