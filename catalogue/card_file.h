#pragma once

#include <string_view>

#include "catalogue/card_database.h"
#include "catalogue/card_record.h"
#include "catalogue/file_status.h"

// Which key orders a start and the reads that follow it.
enum class KeyOfReference { card_key, last_name };

// The keyed card file of the programs: one record area's worth of operations,
// each returning its file status. Closing happens at the latest when the
// object goes away. No operation reads more than one record ahead.
class CardFile {
 public:
  explicit CardFile(CardFileOptions options = {}) : options_(std::move(options)) {}
  CardFile(const CardFile&) = delete;
  CardFile& operator=(const CardFile&) = delete;

  // Opens the named card file in the folder of the options; a missing file is
  // created empty ("05").
  FileStatus open_io(std::string_view name);
  // Reads the record whose card key stands in the first 4 bytes of `area`.
  FileStatus read_key(CardRecord& area);
  // Replaces the record with the same card key by all 100 bytes of `area`.
  // Written durably before it returns.
  FileStatus rewrite(const CardRecord& area);
  // Positions before the first record whose key is greater than the key value
  // at that key's place in `area`; the following reads go in that key's order.
  FileStatus start_after(KeyOfReference key, const CardRecord& area);
  // The next record in the order of the last start; "02" in last-name order
  // when the record after it has the same last name, "10" after the last.
  FileStatus read_next(CardRecord& area);
  FileStatus close();

  bool is_open() const { return static_cast<bool>(db_); }

 private:
  FileStatus step_ahead();

  CardFileOptions options_;
  Database db_;  // declared before the statements, which go first
  Statement read_key_;
  Statement rewrite_;
  Statement by_card_key_;
  Statement by_last_name_;
  Statement* cursor_ = nullptr;  // the statement that the last start opened
  KeyOfReference order_ = KeyOfReference::card_key;
  bool have_ahead_ = false;
  bool restart_ = false;  // the next read runs the cursor from its start
  CardRecord ahead_;
  FileStatus pending_ = FileStatus::ok();  // a failure met while reading ahead
};
