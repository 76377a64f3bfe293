#pragma once

// The schema of the current card-file version, which a new file and every
// upgrade write, the card table that versions 2 and 3 share, and the check of
// a schema; each version's own schema is in its file (card_file_v1.cpp to
// card_file_v4.cpp). Only the card database's files include it.

#include <array>
#include <span>
#include <string>

#include "catalogue/file_status.h"
#include "store/card_database.h"

struct SchemaObject {
  const char* type;
  const char* name;
  const char* table;
  const char* sql;
};

// Version 4 (card_file_v4.cpp), in the order of their names, as the schema
// check reads them. The
// table is clustered on the card key, so a pass in card-key order reads one
// b-tree in order whatever the write order was; `seq` is the place in the
// write order, for dump and for equal last names. A record is kept whole, as
// one value of 100 bytes, so that a pass reads one column a row; the key it
// is filed under is its own first 4 bytes, as every writer binds it. The
// last-name index is on the record's name bytes (16 to 35) and holds the
// whole record: a pass in that order reads the index alone.
// The rule of a sound record is the readers' (record_fault): a check
// constraint would only double the cost of every write. That the key is the
// record's own is checked by SQLite as well, on every write and by the
// integrity check; the readers check it too, for a row that got past it.
inline constexpr const char* kCardTable =
    "CREATE TABLE card (card_key BLOB PRIMARY KEY, seq INTEGER NOT NULL, record BLOB NOT NULL, "
    "CHECK (card_key = substr(record, 1, 4))) WITHOUT ROWID";
inline constexpr const char* kLastNameIndex =
    "CREATE INDEX card_by_last_name ON card (substr(record, 16, 20), seq, record)";
// Amounts in hundredths: the value of the copies held at selling prices, and
// the cost to complete at buying prices, before and after a price update.
inline constexpr const char* kPriceHistoryTable =
    "CREATE TABLE price_history (seq INTEGER PRIMARY KEY, at TEXT NOT NULL, edition TEXT NOT "
    "NULL, value_before INTEGER NOT NULL, value_after INTEGER NOT NULL, cost_before INTEGER NOT "
    "NULL, cost_after INTEGER NOT NULL)";

// Each card's prices after each price update that was kept, and before it,
// in hundredths; `update_seq` is the update's row of price_history. Clustered
// on the card, so that one card's prices over the editions are one range.
inline constexpr const char* kCardPriceTable =
    "CREATE TABLE card_price (card_key BLOB NOT NULL, update_seq INTEGER NOT NULL, buy_before "
    "INTEGER NOT NULL, buy_after INTEGER NOT NULL, sell_before INTEGER NOT NULL, sell_after "
    "INTEGER NOT NULL, PRIMARY KEY (card_key, update_seq)) WITHOUT ROWID";

inline constexpr std::array<SchemaObject, 4> kSchema{{
    {"table", "card", "card", kCardTable},
    {"index", "card_by_last_name", "card", kLastNameIndex},
    {"table", "card_price", "card_price", kCardPriceTable},
    {"table", "price_history", "price_history", kPriceHistoryTable},
}};

// The card table of versions 2 and 3 (card_file_v2.cpp, card_file_v3.cpp):
// each record as its four parts, the card key (4 bytes), the first name
// (11), the last name (20) and the rest (65), with the last-name index on the
// last name.
inline constexpr SchemaObject kPartsCardTable{
    "table", "card", "card",
    "CREATE TABLE card (card_key BLOB PRIMARY KEY, seq INTEGER NOT NULL, first_name BLOB NOT "
    "NULL, last_name BLOB NOT NULL, rest BLOB NOT NULL) WITHOUT ROWID"};
inline constexpr SchemaObject kPartsLastNameIndex{
    "index", "card_by_last_name", "card",
    "CREATE INDEX card_by_last_name ON card (last_name, seq, first_name, rest)"};

// Status "00" when the open database holds exactly `schema`.
FileStatus verify_schema(const Database& db, std::span<const SchemaObject> schema);

// Status "00" when the open database is a card file of ours of a version this
// program reads; `version` is the version it found.
FileStatus verify_card_database(const Database& db, int& version);

// The schema of a new file, in one transaction; SQLite's result, and its
// words for a failure in `words`, kept before the guard's rollback.
int write_current_schema(const Database& db, std::string& words);
