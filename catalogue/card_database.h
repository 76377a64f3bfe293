#pragma once

#include <filesystem>

#include "catalogue/file_status.h"
#include "catalogue/sqlite_handle.h"

// A card file on disk is one SQLite database that marks itself as a card file
// (application_id and user_version) and holds exactly our schema: a table of
// 100-byte records in write order, indexed on the card key and on the last name.
// The keys are byte strings cut from the record, so they compare like memcmp.
inline constexpr int kCardFileApplicationId = 0x5655524E;  // "VURN"
inline constexpr int kCardFileVersion = 1;

struct CardFileOptions {
  std::filesystem::path folder{"."};
  int busy_timeout_ms = 5000;
};

enum class OpenMode { existing_only, create_if_missing };

// Opens the card file at `path` with the connection made safe: defensive mode,
// no trusted schema, a busy timeout, full synchronous writes. A file that is
// missing or empty is created empty with `create_if_missing` (status "05");
// anything that is not a card file gets a class "3" status and is left
// exactly as it was.
FileStatus open_card_database(const std::filesystem::path& path, int busy_timeout_ms, OpenMode mode,
                              Database& out);

// The status for a SQLite result code of a failed operation on an open file.
FileStatus status_from_sqlite(int result_code);
