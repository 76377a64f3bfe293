// How a program takes a record into its area: a sound record copied, an
// unsound one named by its card key alone.

#include <array>
#include <cstring>
#include <string>

#include "store/program_card_file.h"

// Copies a record that is sound, checked where SQLite holds it; an unsound one
// is "93" and is never handed to a program: only its card key, as stored, goes
// into the area.
FileStatus ProgramCardFile::take_bytes(std::string_view record, bool as_bytes, CardRecord& area) {
  if (record_fault(record, as_bytes) == RecordFault::none) {
    std::memcpy(area.data(), record.data(), CardRecord::kSize);
    return FileStatus::ok();
  }
  area.set(card_layout::card_key, record.substr(0, card_layout::card_key.width));
  return FileStatus::damaged_record();
}

// The parts of a record of an older version, one after the other.
FileStatus ProgramCardFile::take_parts(const RowParts& row, CardRecord& area) {
  if (row.misfiled || !row.read) {
    area.set(card_layout::card_key, row.key);
    return FileStatus::damaged_record();
  }
  if (row.size == CardRecord::kSize) {
    std::array<char, CardRecord::kSize> bytes{};
    row.copy_to(bytes.data());
    return take_bytes(std::string_view(bytes.data(), bytes.size()), row.as_bytes(), area);
  }
  std::string bytes(row.size, ' ');
  row.copy_to(bytes.data());
  return take_bytes(bytes, row.as_bytes(), area);
}
