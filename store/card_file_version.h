#pragma once

// Each version of the card file as this program reads it, one file each
// (card_file_v1.cpp to card_file_v4.cpp): the statements that read its cards,
// the check of its schema, the reader of its rows and its upgrade to the
// current version. Which one reads a file is chosen once, from the version in
// the file's marks, by card_file_version_of; the readers of a file keep what
// it gave them until the file is upgraded or closed. Only the store includes
// it.

#include "catalogue/file_status.h"
#include "store/sqlite_handle.h"

struct RowParts;

struct CardFileVersion {
  int number = 0;  // its user_version
  // A card by its key (?1, bound as bytes), and the same key held as text,
  // looked for only when the first finds nothing: the record, then its place
  // in the write order last.
  const char* read_key = nullptr;
  const char* read_key_as_text = nullptr;
  // The passes of the tool: in card-key order after the key ?1, records held
  // as anything but bytes included, and in write order; `seq` last.
  const char* from_key = nullptr;
  const char* in_write_order = nullptr;
  // The passes of the programs, in card-key and in last-name order.
  const char* pass_by_card_key = nullptr;
  const char* pass_by_last_name = nullptr;
  // The programs' passes take the key they start after as ?1 and skip the
  // records up to it themselves; else the reader skips them.
  bool pass_binds_start = false;
  // Its rows hold the record whole in their first column and the key it is
  // kept under in the second, so that a program reads the record in place.
  bool whole_record = false;
  // Whether the file keeps each card's prices over the price updates.
  bool keeps_card_prices = false;
  // A statement that gives a row when the file has its price history; none
  // when every file of the version has one.
  const char* has_history = nullptr;
  // "00" when the open file holds exactly the schema of this version.
  FileStatus (*holds_schema)(const Database& db) = nullptr;
  // The record of the current row of one of its statements, in parts.
  RowParts (*row)(const Statement& st) = nullptr;
  // Makes the file one of the current version inside a write transaction
  // that has begun, the cards, price history and card prices kept; none for
  // the current version. SQLite's result.
  int (*upgrade)(const Database& db) = nullptr;
};

// What reads a file of version `number`; null for a version this program
// does not read (a newer one, or none at all).
const CardFileVersion* card_file_version_of(int number);

// The version that this program writes.
const CardFileVersion& current_card_file_version();

// The four versions, each in its own file.
const CardFileVersion& card_file_v1();
const CardFileVersion& card_file_v2();
const CardFileVersion& card_file_v3();
const CardFileVersion& card_file_v4();

// What each upgrade shares (card_upgrade.cpp): the table `card` renamed
// aside, the table and index of the current version made and filled by
// `copy_rows` (an INSERT INTO card (card_key, seq, record) from the table
// `card_before`), the old table dropped, the price history and the card
// prices made when the file has none, and the version set.
int write_as_current(const Database& db, const char* copy_rows, bool add_history,
                     bool add_card_prices);

// The upgrade of versions 2 and 3, which keep a record as its four parts;
// version 2 has no card prices yet.
int upgrade_from_parts(const Database& db, bool add_card_prices);
