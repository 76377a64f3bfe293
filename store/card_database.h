#pragma once

#include <filesystem>
#include <string>

#include "catalogue/file_status.h"
#include "store/sqlite_handle.h"

// A card file on disk is one SQLite database that marks itself as a card file
// (application_id and user_version) and holds exactly our schema: a table of
// 100-byte records in write order, indexed on the card key and on the last name,
// and the history of its price updates.
// The keys are byte strings cut from the record, so they compare like memcmp.
inline constexpr int kCardFileApplicationId = 0x5655524E;  // "VURN"
inline constexpr int kCardFileVersion = 1;

// How long an operation waits for another program's lock before "91".
inline constexpr int kBusyTimeoutMs = 5000;

enum class OpenMode { read_only, existing_only, create_if_missing };

// Opens the card file at `path` with the connection made safe: defensive mode,
// no trusted schema, a busy timeout per operation, writes synced to the disk
// and the folder synced after the journal is deleted. A file that is missing
// or empty is created empty with `create_if_missing` (status "05"); anything
// that is not a card file, or whose structure is plainly damaged, gets a
// class "3" status and is left exactly as it was. `read_only` never writes to
// the file. `vfs` names a SQLite VFS other than the default; only tests give one.
FileStatus open_card_database(const std::filesystem::path& path, int busy_timeout_ms, OpenMode mode,
                              Database& out, const std::string& vfs = {});

// True for a result code that says the file itself is damaged (SQLITE_CORRUPT,
// SQLITE_NOTADB). After one, a program's card file is not used again, and no
// write follows it.
bool is_damage(int result_code);

// SQLite's integrity check, run in a write transaction before anything is
// written: SQLITE_OK when it finds nothing, SQLITE_CORRUPT when it finds any
// problem (the first of them then in `problem`), or the check's own failure.
// No write goes into a damaged file, wherever the damage lies. (It reads
// every page: about 1 ms for the 48 cards of the shipped set, 80 ms for the
// 26,973 cards of the largest set.)
int check_before_write(const Database& db, std::string* problem = nullptr);

// The status for a SQLite result code of a failed operation on an open file.
FileStatus status_from_sqlite(int result_code);
