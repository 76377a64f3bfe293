#pragma once

#include <memory>
#include <string_view>

#include "catalogue/card_record.h"
#include "catalogue/file_status.h"

// Which key orders a start and the reads that follow it.
enum class KeyOfReference { card_key, last_name };

// The keyed card file of the programs: one record area's worth of operations,
// each returning its file status. Closing happens at the latest when the
// object goes away. A record that is not sound is never handed to a program:
// its read answers "93" and puts only that record's card key, as stored (cut
// or padded with spaces to 4 bytes), into the area, so that a program can say
// which card it is.
class CardFile {
 public:
  virtual ~CardFile() = default;

  // Opens the named card file; a missing file is created empty ("05").
  virtual FileStatus open_io(std::string_view name) = 0;
  // Reads the record whose card key stands in the first 4 bytes of `area`.
  virtual FileStatus read_key(CardRecord& area) = 0;
  // Puts the copies held and wanted of `area` into the record with the same
  // card key, as that record stands in the file at the moment of writing;
  // every other byte stays what the file holds, whatever `area` says of it
  // (another program may have changed the card since it was read). "23" when
  // there is no such record, "93" when it is not sound. Written durably
  // before it returns.
  virtual FileStatus rewrite(const CardRecord& area) = 0;
  // rewrite, but only over the counts that the program showed: when the
  // record in the file no longer holds the copies held and wanted of `shown`
  // (the card as it was read), nothing is written and the status is "21". A
  // change of any other field does not stop it. The comparison and the write
  // are one step under the write lock.
  virtual FileStatus rewrite_shown(const CardRecord& shown, const CardRecord& area) = 0;
  // Positions before the first record whose key is greater than the key value
  // at that key's place in `area`; the following reads go in that key's order.
  virtual FileStatus start_after(KeyOfReference key, const CardRecord& area) = 0;
  // The next record in the order of the last start; "02" in last-name order
  // when the record after it has the same last name, "10" after the last.
  virtual FileStatus read_next(CardRecord& area) = 0;
  virtual FileStatus close() = 0;
  // The program will rewrite a record of the open file soon: the file may do
  // ahead, beside the program, what its first rewrite needs to know. What a
  // rewrite does and refuses stays the same.
  virtual void expect_rewrite() {}

  virtual bool is_open() const = 0;
};

// Makes the card file of one program's visit; each program owns its own.
class CardFiles {
 public:
  virtual ~CardFiles() = default;
  virtual std::unique_ptr<CardFile> make() = 0;
};
