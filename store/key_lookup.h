#pragma once

#include <string_view>

#include "store/card_file_version.h"
#include "store/sqlite_handle.h"

// Finds a card by its key: the key held as bytes, as every sound record holds
// it, and only when there is none the same key held as text, so that such a
// record is reported as damaged, never taken for missing. (One statement
// with both in an IN list builds a temporary table on every call.)
class KeyLookup {
 public:
  // For a file of `version` (the current one unless said).
  int prepare(const Database& db, const CardFileVersion& version = current_card_file_version());
  // SQLITE_ROW with the record in `row()`, SQLITE_DONE when there is
  // no such card, or the failure.
  int find(std::string_view key);
  // The statement of the last row found, valid until `reset`.
  const Statement& row() const { return found_as_text_ ? as_text_ : as_bytes_; }
  void reset();

 private:
  Statement as_bytes_;
  Statement as_text_;
  bool found_as_text_ = false;
};
