// Version 1, read as it is and upgraded by the first write: one table of
// 100-byte records in write order, indexed on the card key and on the last
// name, with the price history in the files that an update has changed.

#include <array>
#include <string>

#include "store/card_database.h"
#include "store/card_file_version.h"
#include "store/card_schema.h"

namespace {

constexpr std::array<SchemaObject, 3> kSchemaVersion1{{
    {"table", "card", "card",
     "CREATE TABLE card (seq INTEGER PRIMARY KEY, record BLOB NOT NULL "
     "CHECK (typeof(record) = 'blob' AND length(record) = 100))"},
    {"index", "card_by_key", "card",
     "CREATE UNIQUE INDEX card_by_key ON card (substr(record, 1, 4))"},
    {"index", "card_by_last_name", "card",
     "CREATE INDEX card_by_last_name ON card (substr(record, 16, 20), seq, record)"},
}};
constexpr std::array<SchemaObject, 4> kSchemaVersion1WithHistory{{
    kSchemaVersion1[0],
    kSchemaVersion1[1],
    kSchemaVersion1[2],
    {"table", "price_history", "price_history", kPriceHistoryTable},
}};

// The whole record in one column. The key and the last name are the indexes'
// expressions, so the indexes serve them; the passes skip the records up to
// the key they start after themselves.
constexpr const char* kFindKey = "SELECT record, seq FROM card WHERE substr(record, 1, 4) = ?1";
constexpr const char* kFindKeyAsText =
    "SELECT record, seq FROM card WHERE substr(record, 1, 4) = CAST(?1 AS TEXT)";
constexpr const char* kByLastName =
    "SELECT record FROM card WHERE substr(record, 16, 20) > ?1 OR typeof(record) <> 'blob' "
    "ORDER BY substr(record, 16, 20), seq";
constexpr const char* kInWriteOrder = "SELECT record, seq FROM card ORDER BY seq";
constexpr const char* kByCardKey =
    "SELECT record, seq FROM card WHERE substr(record, 1, 4) > ?1 OR typeof(record) <> 'blob' "
    "ORDER BY substr(record, 1, 4)";
constexpr const char* kHasHistory =
    "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'price_history'";

FileStatus holds_schema(const Database& db) {
  const FileStatus without_history = verify_schema(db, kSchemaVersion1);
  return without_history == FileStatus::ok() ? without_history
                                             : verify_schema(db, kSchemaVersion1WithHistory);
}

// The record alone: it is kept under no key but its own first bytes.
RowParts row(const Statement& st) {
  sqlite3_value* value = sqlite3_column_value(st.get(), 0);
  const int held = sqlite3_value_type(value);  // asked before its bytes, which may convert it
  RowParts parts = whole_record_row(value_bytes(value), held);
  parts.key = parts.part[0];
  return parts;
}

int upgrade(const Database& db) {
  const bool with_history = verify_schema(db, kSchemaVersion1WithHistory) == FileStatus::ok();
  return write_as_current(db,
                          "INSERT INTO card (card_key, seq, record) SELECT substr(record, 1, 4), "
                          "seq, record FROM card_before ORDER BY substr(record, 1, 4)",
                          !with_history, true);
}

}  // namespace

const CardFileVersion& card_file_v1() {
  static const CardFileVersion version{
      .number = 1,
      .read_key = kFindKey,
      .read_key_as_text = kFindKeyAsText,
      .from_key = kByCardKey,
      .in_write_order = kInWriteOrder,
      .pass_by_card_key = kByCardKey,
      .pass_by_last_name = kByLastName,
      .pass_binds_start = true,
      .has_history = kHasHistory,
      .holds_schema = holds_schema,
      .row = row,
      .upgrade = upgrade,
  };
  return version;
}
