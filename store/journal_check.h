#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>

// SQLite takes a journal beside a database as that database's by its name
// alone, and rolls it back into the file on the next read. A card file's
// companions are checked before SQLite may look at them, on `db` just opened
// and not yet read: where SQLite keeps them (beside the file a symbolic link
// resolves to), the journal, the write-ahead log and its index.
//
// A journal that no program is writing (no other connection holds the card
// file's RESERVED lock) belongs to the card file when SQLite would play back
// the copy of page 1 it holds and:
// - its page size and the copy's are the file's, and the copy has our marks;
// - the copy's change counter is the file's (the transaction that left it
//   never wrote page 1, and every write of page 1 raises the counter, so the
//   file's page 1 is the copy byte for byte), or one behind it (that
//   transaction's commit had begun writing the file: page 1 first);
// - it names no super-journal: these programs make no transaction over
//   several files, and SQLite deletes the file a journal names so.
// A journal from which SQLite would play back no page at all (one cut before
// its records were synced) belongs when the size it gives the file is the
// file's size, so that the rollback changes nothing. A journal whose first
// byte is zero is not played back, and is no concern.
//
// Returns "" when SQLite may go on, or words for a message: which file does
// not belong ("1948B-journal", named as `shown` names the card file, or by
// its real name when `shown` is a link) and why.
std::string foreign_companion(sqlite3* db, const std::filesystem::path& shown);
