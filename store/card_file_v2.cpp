// Version 2, read as it is and upgraded by the first write: the table
// clustered on the card key, each record kept as its four parts (the card key,
// the first name, the last name and the rest: 4, 11, 20 and 65 bytes), with a
// last-name index that holds the whole record, and the price history. Version
// 3 (card_file_v3.cpp) reads and upgrades as this one.

#include <array>
#include <string>

#include "store/card_database.h"
#include "store/card_file_version.h"
#include "store/card_schema.h"

namespace {

constexpr std::array<SchemaObject, 3> kSchemaVersion2{{
    kPartsCardTable, kPartsLastNameIndex,
    kSchema[3],  // the price history
}};

// The record in four parts, read as they are.
constexpr const char* kReadKey =
    "SELECT card_key, first_name, last_name, rest, seq FROM card WHERE card_key = ?1";
constexpr const char* kReadKeyAsText =
    "SELECT card_key, first_name, last_name, rest, seq FROM card WHERE card_key = CAST(?1 AS TEXT)";
constexpr const char* kByCardKey =
    "SELECT card_key, first_name, last_name, rest, seq FROM card "
    "WHERE card_key > ?1 OR card_key < x'' ORDER BY card_key";
constexpr const char* kPassByCardKey =
    "SELECT card_key, first_name, last_name, rest FROM card ORDER BY card_key";
constexpr const char* kPassByLastName =
    "SELECT card_key, first_name, last_name, rest FROM card ORDER BY last_name, seq";
constexpr const char* kInWriteOrder =
    "SELECT card_key, first_name, last_name, rest, seq FROM card ORDER BY seq";

FileStatus holds_schema(const Database& db) { return verify_schema(db, kSchemaVersion2); }

// The four parts; the key is the first of them, so a record is kept under its
// own key unless that part is not 4 bytes.
RowParts row(const Statement& st) {
  RowParts parts;
  parts.type = "blob";
  for (int part = 0; part < 4; ++part) {
    sqlite3_value* value = sqlite3_column_value(st.get(), part);
    // How SQLite holds a value is asked before its bytes, which may convert it.
    const int held = sqlite3_value_type(value);
    if (held == SQLITE_BLOB) parts.held_as_bytes |= 1U << static_cast<unsigned>(part);
    if (held != SQLITE_BLOB && parts.bytes) {
      parts.bytes = false;
      parts.type = held_type_name(held);
    }
    if (part == 0) parts.key_type = held_type_name(held);
    parts.part[static_cast<std::size_t>(part)] = value_bytes(value);
    parts.size += parts.part[static_cast<std::size_t>(part)].size();
  }
  parts.key = parts.part[0];
  parts.misfiled = parts.bytes && parts.key.size() != card_layout::card_key.width;
  return parts;
}

int upgrade(const Database& db) { return upgrade_from_parts(db, true); }

}  // namespace

// A record joined as text is kept under its first 4 characters, as text,
// which the key check of the table asks; one joined as bytes keeps its key,
// which the check refuses unless it is the record's own.
int upgrade_from_parts(const Database& db, bool add_card_prices) {
  return write_as_current(
      db,
      "INSERT INTO card (card_key, seq, record) "
      "SELECT CASE WHEN typeof(record) = 'blob' THEN card_key ELSE substr(record, 1, 4) END, "
      "seq, record FROM (SELECT card_key, seq, CASE WHEN typeof(card_key) = 'blob' AND "
      "typeof(first_name) = 'blob' AND typeof(last_name) = 'blob' AND typeof(rest) = 'blob' "
      "THEN CAST(card_key || first_name || last_name || rest AS BLOB) "
      "ELSE card_key || first_name || last_name || rest END AS record "
      "FROM card_before) ORDER BY card_key",
      false, add_card_prices);
}

const CardFileVersion& card_file_v2() {
  static const CardFileVersion version{
      .number = 2,
      .read_key = kReadKey,
      .read_key_as_text = kReadKeyAsText,
      .from_key = kByCardKey,
      .in_write_order = kInWriteOrder,
      .pass_by_card_key = kPassByCardKey,
      .pass_by_last_name = kPassByLastName,
      .holds_schema = holds_schema,
      .row = row,
      .upgrade = upgrade,
  };
  return version;
}
