#pragma once

#include <filesystem>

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
// no trusted schema, a busy timeout per operation, full synchronous writes. A
// file that is missing or empty is created empty with `create_if_missing`
// (status "05"); anything that is not a card file gets a class "3" status and
// is left exactly as it was. `read_only` never writes to the file.
FileStatus open_card_database(const std::filesystem::path& path, int busy_timeout_ms, OpenMode mode,
                              Database& out);

// The status for a SQLite result code of a failed operation on an open file.
FileStatus status_from_sqlite(int result_code);
