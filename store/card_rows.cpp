#include <string>

#include "store/card_database.h"

// The rows of the card file's statements (card_sql.h): their records, their
// parts, how SQLite holds them, and the binding of a record to write.

namespace {

constexpr std::size_t kKeyWidth = card_layout::card_key.width;

const char* type_name(int held) {
  return held == SQLITE_BLOB      ? "blob"
         : held == SQLITE_TEXT    ? "text"
         : held == SQLITE_INTEGER ? "integer"
         : held == SQLITE_FLOAT   ? "real"
                                  : "null";
}

}  // namespace

std::string_view value_bytes(sqlite3_value* value) {
  const void* p = sqlite3_value_blob(value);
  const auto n = static_cast<std::size_t>(sqlite3_value_bytes(value));
  return p != nullptr ? std::string_view(static_cast<const char*>(p), n) : std::string_view();
}

bool kept_under_another_key(std::string_view record, bool record_as_bytes, std::string_view key,
                            bool key_as_bytes) {
  return record_as_bytes && (!key_as_bytes || key != record.substr(0, kKeyWidth));
}

RowParts row_parts(const Statement& st) {
  RowParts row;
  row.type = "blob";
  // A statement of the current version reads the record as one value, then
  // the key it is kept under, and at most `seq` after them.
  if (sqlite3_column_count(st.get()) <= 3) {
    sqlite3_value* value = sqlite3_column_value(st.get(), 0);
    const int held = sqlite3_value_type(value);
    if (held == SQLITE_BLOB) {
      row.held_as_bytes = 0xFU;
    } else {
      row.bytes = false;
      row.type = type_name(held);
    }
    const std::string_view record = value_bytes(value);
    sqlite3_value* key = sqlite3_column_value(st.get(), 1);
    const int key_held = sqlite3_value_type(key);
    row.key_type = type_name(key_held);
    row.key = value_bytes(key);
    row.misfiled =
        kept_under_another_key(record, held == SQLITE_BLOB, row.key, key_held == SQLITE_BLOB);
    // Cut where the parts of a record lie, so that a pass finds its key in
    // them as in the parts of an older file.
    constexpr std::array<std::size_t, 4> kStart{
        0, card_layout::first_name.offset, card_layout::last_name.offset,
        card_layout::last_name.offset + card_layout::last_name.width};
    for (std::size_t part = 0; part < 4; ++part) {
      const std::size_t from = std::min(kStart[part], record.size());
      const std::size_t to = part == 3 ? record.size() : std::min(kStart[part + 1], record.size());
      row.part[part] = record.substr(from, to - from);
    }
    row.size = record.size();
    return row;
  }
  for (int part = 0; part < 4; ++part) {
    sqlite3_value* value = sqlite3_column_value(st.get(), part);
    // How SQLite holds a value is asked before its bytes, which may convert it.
    const int held = sqlite3_value_type(value);
    if (held == SQLITE_BLOB) row.held_as_bytes |= 1U << static_cast<unsigned>(part);
    if (held != SQLITE_BLOB && row.bytes) {
      row.bytes = false;
      row.type = type_name(held);
    }
    if (part == 0) row.key_type = type_name(held);
    row.part[static_cast<std::size_t>(part)] = value_bytes(value);
    row.size += row.part[static_cast<std::size_t>(part)].size();
  }
  // A file of version 2 or 3 keeps the key as the record's first part, so a
  // record is kept under its own key unless that part is not 4 bytes. A
  // version-1 file has no key of its own: its statements read the whole
  // record as the last part.
  if (std::string_view(sqlite3_column_name(st.get(), 0)) == "card_key") {
    row.key = row.part[0];
    row.misfiled = row.bytes && row.key.size() != kKeyWidth;
  } else {
    row.key = row.part[3].substr(0, kKeyWidth);
  }
  return row;
}

std::int64_t row_seq(const Statement& st) {
  return st.column_int(sqlite3_column_count(st.get()) - 1);
}

void RowParts::copy_to(char* out) const {
  for (const std::string_view p : part) out = std::copy(p.begin(), p.end(), out);
}

void row_record(const Statement& st, RowRecord& record) {
  const RowParts row = row_parts(st);
  record.bytes.resize(row.size);
  row.copy_to(record.bytes.data());
  record.type = row.type;
  record.key = row.key;
  record.key_type = row.key_type;
  record.fault = record_fault(record.bytes, row.as_bytes());
  if (record.fault == RecordFault::none && row.misfiled) record.fault = RecordFault::wrong_key;
}

void bind_parts(Statement& st, const CardRecord& card) {
  st.bind_blob(1, card.card_key());
  st.bind_blob(2, card.bytes());
}
