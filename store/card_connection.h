#pragma once

// How a connection to a card file is set up and asked (card_connection.cpp),
// below the card database and its versions. Only the card database's files
// (card_database.cpp, card_schema.cpp, card_upgrade.cpp, private_copy.cpp)
// include it.

#include "catalogue/file_status.h"
#include "store/sqlite_handle.h"

// One thread uses a connection, so SQLite needs no mutex of its own.
inline constexpr int kOpenFlags = SQLITE_OPEN_NOMUTEX;

// A pass over the file reads its pages in order, so a small page cache serves
// it as well as a large one, and memory stays the same at any size.
inline constexpr int kProgramCacheKiB = 256;

void set_cache_kib(const Database& db, int kib);

// Defensive mode, no trusted schema, the busy timeout, writes synced to the
// disk and the folder synced after the journal is deleted.
void make_safe(Database& db, int busy_timeout_ms);

// The value of a pragma that gives one number, into `value`; SQLite's result,
// SQLITE_CORRUPT when it gives none.
int pragma_value(const Database& db, const char* sql, int& value);

// The status of a failure to open (or, with `creating`, to make) a card file.
FileStatus open_failure(int rc, bool creating);
