#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "catalogue/card_record.h"
#include "catalogue/file_status.h"
#include "store/card_file_version.h"
#include "store/sqlite_handle.h"

// A card file on disk is one SQLite database that marks itself as a card file
// (application_id and user_version) and holds exactly our schema. Version 4,
// the one written now: a table clustered on the card key, each record kept
// whole as one value with its place in the write order, a last-name index on
// the record's name bytes that holds the whole record, the price history and
// the prices each price update gave each card. Version 3 is version 2 with
// those prices; version 2 keeps each record as its four parts (the card key,
// the first name, the last name and the rest: 4, 11, 20 and 65 bytes), with a
// last-name index that holds the whole record. Version 1: one table of 100-byte records
// in write order, indexed on the card key and on the last name. Keys are byte
// strings, so they compare like memcmp.
inline constexpr int kCardFileApplicationId = 0x5655524E;  // "VURN"
// Each version is read by a file of its own (store/card_file_version.h).
inline constexpr int kCardFileVersion = 4;

// How long an operation waits for another program's lock before "91".
inline constexpr int kBusyTimeoutMs = 5000;

// The page cache of a batch command, inside its transaction: the pages that
// a price update or an upgrade touches again and again stay in memory, and a
// command stays within 16 MiB. A load writes its pages in order, once each.
inline constexpr int kBatchCacheKiB = 4096;

// A file of an older version is opened as it is, in every mode, for the
// statements of its own schema; only a write upgrades it (upgrade_card_database
// or upgrade_in_transaction), so that a read or a write refused changes no
// byte of it.
enum class OpenMode { read_only, existing_only, create_if_missing };

// Opens the card file at `path` with the connection made safe: defensive mode,
// no trusted schema, a busy timeout per operation, writes synced to the disk
// and the folder synced after the journal is deleted. A file that is missing
// or empty is created empty with `create_if_missing` (status "05"); anything
// that is not a card file, or whose structure is plainly damaged, gets a
// class "3" status and is left exactly as it was, and so is a card file of a
// version newer than this program's ("39"). A file of version 1, 2 or 3 is
// opened as it is; `read_only` never writes to the file. `version` is the
// version in the file's marks, also for a file that is refused, a newer one
// say; 0 when the marks are not a card file's. `reason`, when given, gets
// SQLite's and the system's words for a file that cannot be made ("disk I/O
// error: File too large") or looked at.
FileStatus open_card_database(const std::filesystem::path& path, int busy_timeout_ms, OpenMode mode,
                              Database& out, int& version, std::string* reason = nullptr);

// The first 100 bytes of the file that `db` has open, and its size, read
// through the connection's own file, never through a descriptor of another:
// closing one would drop every lock that this process holds on the file
// (POSIX), the locks of a write in progress among them. Read under the lock
// of a transaction of `db`, they are what SQLite reads; before one, a look
// (a write may be under way). SQLITE_CORRUPT for a file shorter than that.
using FileHeader = std::array<unsigned char, 100>;
int read_file_header(const Database& db, FileHeader& header, sqlite3_int64& size);
// The header begins as that of every SQLite database.
bool has_database_magic(const FileHeader& header);

// The same for the file at `path`, through a connection that SQLite never
// reads with, so that it rolls back no journal and makes no file beside it.
int read_header_at(const std::filesystem::path& path, FileHeader& header, sqlite3_int64& size);

// A private copy of the open card file `file`, in a temporary file that goes
// with the copy's connection, of the current version (the copy of a version-1
// file is upgraded), for a trial of a write that leaves the file exactly as
// it is. `version` is the copy's.
FileStatus private_copy(const Database& file, Database& out, int& version);

// True for a result code that says the file itself is damaged (SQLITE_CORRUPT,
// SQLITE_NOTADB). After one, a program's card file is not used again, and no
// write follows it.
bool is_damage(int result_code);

// Turns an open file of version 1, 2 or 3 into one of version 4, in one transaction
// that first runs the integrity check, then makes it compact;
// the version found after it is in `version`. A file that another program has
// upgraded meanwhile is left as it is. No statement of `db` may be active.
FileStatus upgrade_card_database(const Database& db, int& version);

// The same upgrade inside a write transaction of `db` that has begun and has
// found the file sound, right before the write that needs it: the write's
// commit keeps it, its rollback undoes it. `upgraded` says whether the file
// was of an older version (another program may have upgraded it since it was
// opened). SQLite's result; SQLITE_SCHEMA for a file of a version this
// program does not write. The caller may compact the file after its commit.
int upgrade_in_transaction(const Database& db, bool& upgraded);

// SQLite's integrity check, run in a write transaction before anything is
// written: SQLITE_OK when it finds nothing, SQLITE_CORRUPT when it finds any
// problem (the first of them then in `problem`), or the check's own failure.
// No write goes into a damaged file, wherever the damage lies. (It reads
// every page: about 1 ms for the 48 cards of the shipped set, 80 ms for the
// 26,973 cards of the largest set; the programs' updates run it only when the
// file may have changed, see damage_check.h.)
int check_before_write(const Database& db, std::string* problem = nullptr);

// True when the open file still carries our marks and exactly the schema of
// the version this program writes (4), as read from the file now (a
// connection keeps the schema it parsed at its open).
bool holds_writable_schema(const Database& db);

// The version of the open file as read from it now, when it carries our
// marks and exactly the schema of a version this program reads; else 0. (A
// restore of an older backup takes a file back to an older version.)
int card_file_version(const Database& db);

// Makes the card file's pages compact and each b-tree lie in its own order on
// disk, in a transaction of its own. Only speed depends on it.
void compact_card_database(const Database& db);

// The last-name index goes while a load writes the rows in card-key order, and
// is built again after them, so that its pages lie in its order on disk. Both
// run inside a batch command's cache (kBatchCacheKiB). SQLite's sort for the
// index keeps up to the cache's size in memory beside the cache's own pages;
// with `sort_kib` smaller, the rest of the sort goes to a temporary file, and
// the cache is the batch command's again after it.
int drop_last_name_index(const Database& db);
int create_last_name_index(const Database& db, int sort_kib = kBatchCacheKiB);

// The page cache of `db` is `kib` KiB while this lives, then the programs'
// small one again.
class CacheSize {
 public:
  CacheSize(const Database& db, int kib);
  ~CacheSize();
  CacheSize(const CacheSize&) = delete;
  CacheSize& operator=(const CacheSize&) = delete;

 private:
  const Database& db_;
};

// The bytes of a value, valid until its statement moves on. How SQLite holds
// the value is to be asked before, since this may convert it.
std::string_view value_bytes(sqlite3_value* value);

// True when a record held as bytes is kept under anything but its own first
// 4 bytes, held as bytes: such a record is never taken as sound.
bool kept_under_another_key(std::string_view record, bool record_as_bytes, std::string_view key,
                            bool key_as_bytes);

// The four parts of the record of the current row of a statement of a card
// file version, valid until the statement moves on, as that version's reader
// (CardFileVersion::row) gives them; `type` is how SQLite holds the record
// ("blob" for bytes, else the type of the first part that is not). `key` is
// the key the row is kept under, as stored, and `misfiled` says that a record
// held as bytes is kept under anything but its own first 4 bytes, held as
// bytes: such a record is never taken as sound.
struct RowParts {
  std::array<std::string_view, 4> part;
  std::string_view type;
  std::size_t size = 0;
  bool bytes = true;           // every part is held as bytes: `type` is "blob"
  unsigned held_as_bytes = 0;  // bit i set when part i is held as bytes
  std::string_view key;
  std::string_view key_type = "blob";
  bool misfiled = false;
  bool as_bytes() const { return bytes; }
  // The parts one after the other into `out`, which holds `size` bytes.
  void copy_to(char* out) const;
};

// A record held whole as one value, as SQLite holds it (`held`, a type of
// sqlite3_value_type), cut where the parts of a record lie, so that a pass
// finds its key in them as in the parts of an older file; no key yet.
RowParts whole_record_row(std::string_view record, int held);

// SQLite's name of the type `held`: "blob", "text", "integer", "real", "null".
const char* held_type_name(int held);

// The place in the write order of the current row of a statement that reads
// it: its last column.
std::int64_t row_seq(const Statement& st);

// The record of the current row of a statement of `version`, its parts one
// after the other, into `bytes`,
// with how SQLite holds it and the key it is kept under (valid until the
// statement moves on); what the one rule of a sound record says of it, a
// record kept under another key than its own included.
struct RowRecord {
  std::string bytes;
  std::string_view type;
  std::string_view key;
  std::string_view key_type;
  RecordFault fault = RecordFault::none;
};
void row_record(const Statement& st, RowRecord& record,
                const CardFileVersion& version = current_card_file_version());

// Binds the key of `card` to parameter 1 and its record to parameter 2 of a
// statement of `card_sql` that writes a record.
void bind_parts(Statement& st, const CardRecord& card);

// The status for a SQLite result code of a failed operation on an open file.
FileStatus status_from_sqlite(int result_code);
