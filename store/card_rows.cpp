#include <algorithm>
#include <array>
#include <string>

#include "store/card_database.h"
#include "store/card_file_version.h"

// What the readers of the rows of every version share (card_file_v1.cpp to
// card_file_v4.cpp read them): records and their parts, how SQLite holds them,
// and the binding of a record to write.

namespace {

constexpr std::size_t kKeyWidth = card_layout::card_key.width;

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

const char* held_type_name(int held) {
  return held == SQLITE_BLOB      ? "blob"
         : held == SQLITE_TEXT    ? "text"
         : held == SQLITE_INTEGER ? "integer"
         : held == SQLITE_FLOAT   ? "real"
                                  : "null";
}

RowParts whole_record_row(std::string_view record, int held) {
  RowParts row;
  row.type = "blob";
  if (held == SQLITE_BLOB) {
    row.held_as_bytes = 0xFU;
  } else {
    row.bytes = false;
    row.type = held_type_name(held);
  }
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

std::int64_t row_seq(const Statement& st) {
  return st.column_int(sqlite3_column_count(st.get()) - 1);
}

void RowParts::copy_to(char* out) const {
  for (const std::string_view p : part) out = std::copy(p.begin(), p.end(), out);
}

void row_record(const Statement& st, RowRecord& record, const CardFileVersion& version) {
  const RowParts row = version.row(st);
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
