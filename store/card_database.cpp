#include "store/card_database.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "store/card_sql.h"
#include "store/journal_guard.h"
#include "store/transaction.h"

namespace {

struct SchemaObject {
  const char* type;
  const char* name;
  const char* table;
  const char* sql;
};

// Version 4, in the order of their names, as the schema check reads them. The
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
constexpr const char* kCardTable =
    "CREATE TABLE card (card_key BLOB PRIMARY KEY, seq INTEGER NOT NULL, record BLOB NOT NULL, "
    "CHECK (card_key = substr(record, 1, 4))) WITHOUT ROWID";
constexpr const char* kLastNameIndex =
    "CREATE INDEX card_by_last_name ON card (substr(record, 16, 20), seq, record)";
// Amounts in hundredths: the value of the copies held at selling prices, and
// the cost to complete at buying prices, before and after a price update.
constexpr const char* kPriceHistoryTable =
    "CREATE TABLE price_history (seq INTEGER PRIMARY KEY, at TEXT NOT NULL, edition TEXT NOT "
    "NULL, value_before INTEGER NOT NULL, value_after INTEGER NOT NULL, cost_before INTEGER NOT "
    "NULL, cost_after INTEGER NOT NULL)";

// Each card's prices after each price update that was kept, and before it,
// in hundredths; `update_seq` is the update's row of price_history. Clustered
// on the card, so that one card's prices over the editions are one range.
constexpr const char* kCardPriceTable =
    "CREATE TABLE card_price (card_key BLOB NOT NULL, update_seq INTEGER NOT NULL, buy_before "
    "INTEGER NOT NULL, buy_after INTEGER NOT NULL, sell_before INTEGER NOT NULL, sell_after "
    "INTEGER NOT NULL, PRIMARY KEY (card_key, update_seq)) WITHOUT ROWID";

constexpr std::array<SchemaObject, 4> kSchema{{
    {"table", "card", "card", kCardTable},
    {"index", "card_by_last_name", "card", kLastNameIndex},
    {"table", "card_price", "card_price", kCardPriceTable},
    {"table", "price_history", "price_history", kPriceHistoryTable},
}};

// Version 3, read by dump, check and the programs as it is and upgraded by
// the first write: version 2 and the prices of each card. Version 2 keeps a
// record as its four parts, the card key (4 bytes), the first name (11), the
// last name (20) and the rest (65), with the last-name index on the last name.
constexpr std::array<SchemaObject, 4> kSchemaVersion3{{
    {"table", "card", "card",
     "CREATE TABLE card (card_key BLOB PRIMARY KEY, seq INTEGER NOT NULL, first_name BLOB NOT "
     "NULL, last_name BLOB NOT NULL, rest BLOB NOT NULL) WITHOUT ROWID"},
    {"index", "card_by_last_name", "card",
     "CREATE INDEX card_by_last_name ON card (last_name, seq, first_name, rest)"},
    kSchema[2],
    kSchema[3],
}};
constexpr std::array<SchemaObject, 3> kSchemaVersion2{{
    kSchemaVersion3[0],
    kSchemaVersion3[1],
    kSchemaVersion3[3],
}};

constexpr std::array<SchemaObject, 3> kSchemaVersion1{{
    {"table", "card", "card",
     "CREATE TABLE card (seq INTEGER PRIMARY KEY, record BLOB NOT NULL "
     "CHECK (typeof(record) = 'blob' AND length(record) = 100))"},
    {"index", "card_by_key", "card",
     "CREATE UNIQUE INDEX card_by_key ON card (substr(record, 1, 4))"},
    {"index", "card_by_last_name", "card",
     "CREATE INDEX card_by_last_name ON card (substr(record, 16, 20), seq, record)"},
}};
constexpr std::array<SchemaObject, 4> kSchemaVersion1WithHistory{{
    kSchemaVersion1[0],
    kSchemaVersion1[1],
    kSchemaVersion1[2],
    {"table", "price_history", "price_history", kPriceHistoryTable},
}};

std::uint32_t big_endian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// A card file by its header: the database header with our application id.
// Its version is read through SQLite, after any interrupted transaction has
// been rolled back.
bool has_card_file_header(const FileHeader& header) {
  static constexpr char kMagic[] = "SQLite format 3";  // with its terminating zero
  // A card file keeps a rollback journal: the file format's write and read
  // versions are 1. A file switched to WAL (2) by another program is refused
  // before SQLite would make its -wal and -shm files.
  return std::memcmp(header.data(), kMagic, sizeof kMagic) == 0 && header[18] == 1 &&
         header[19] == 1 &&
         big_endian(&header[68]) == static_cast<std::uint32_t>(kCardFileApplicationId);
}

// A journal beside the card file that is not a regular file (a pipe, a
// folder, a link) would make SQLite wait on it for good or fail in the middle
// of a write; such a card file is not used at all.
bool journal_is_usable(const std::filesystem::path& path) {
  const std::string journal = path.string() + "-journal";
  struct stat info {};
  if (::lstat(journal.c_str(), &info) != 0) return errno == ENOENT;
  errno = 0;  // it is there, only not a regular file
  return S_ISREG(info.st_mode);
}

FileStatus open_failure(int rc, bool creating) {
  switch (rc & 0xFF) {
    case SQLITE_CANTOPEN:
      return creating ? FileStatus::cannot_create() : FileStatus::permanent_error();
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
      return FileStatus::no_permission();
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return FileStatus::not_a_card_file();
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return FileStatus::locked();
    default:
      return FileStatus::permanent_error();
  }
}

// One thread uses a connection, so SQLite needs no mutex of its own.
constexpr int kOpenFlags = SQLITE_OPEN_NOMUTEX;

// A pass over the file reads its pages in order, so a small page cache serves
// it as well as a large one, and memory stays the same at any size.
constexpr int kProgramCacheKiB = 256;

void set_cache_kib(const Database& db, int kib) {
  db.exec(("PRAGMA cache_size = -" + std::to_string(kib)).c_str());
}

void make_safe(Database& db, int busy_timeout_ms) {
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_extended_result_codes(db.get(), 1);
  db.set_busy_timeout(busy_timeout_ms);
  // EXTRA: as FULL, and the folder is synced after the journal is deleted, so
  // that a power cut cannot bring back the journal of a committed update.
  db.exec("PRAGMA synchronous = EXTRA");
  // Every page read is checked for cells that overlap or overrun it.
  db.exec("PRAGMA cell_size_check = ON");
  set_cache_kib(db, kProgramCacheKiB);
}

int pragma_value(const Database& db, const char* sql, int& value) {
  Statement st;
  int rc = st.prepare(db, sql);
  if (rc != SQLITE_OK) return rc;
  rc = st.step();
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
  value = static_cast<int>(st.column_int(0));
  return SQLITE_OK;
}

// Status "00" when the open database holds exactly `schema`.
template <std::size_t N>
FileStatus verify_schema(const Database& db, const std::array<SchemaObject, N>& schema) {
  Statement st;
  int rc = st.prepare(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY name");
  if (rc != SQLITE_OK) return open_failure(rc, false);
  std::size_t seen = 0;
  while ((rc = st.step()) == SQLITE_ROW) {
    if (seen == schema.size()) return FileStatus::not_a_card_file();
    const SchemaObject& want = schema[seen++];
    if (st.column_text(0) != want.type || st.column_text(1) != want.name ||
        st.column_text(2) != want.table || st.column_text(3) != want.sql) {
      return FileStatus::not_a_card_file();
    }
  }
  if (rc != SQLITE_DONE) return open_failure(rc, false);
  return seen == schema.size() ? FileStatus::ok() : FileStatus::not_a_card_file();
}

// Status "00" when the open database is a card file of ours of a version this
// program reads; `version` is the version it found.
FileStatus verify_card_database(const Database& db, int& version) {
  int app = 0;
  version = 0;
  if (int rc = pragma_value(db, "PRAGMA application_id", app); rc != SQLITE_OK) {
    return open_failure(rc, false);
  }
  int found = 0;
  if (int rc = pragma_value(db, "PRAGMA user_version", found); rc != SQLITE_OK) {
    return open_failure(rc, false);
  }
  if (app != kCardFileApplicationId || found < kFirstCardFileVersion) {
    return FileStatus::not_a_card_file();
  }
  version = found;
  if (found == kCardFileVersion) return verify_schema(db, kSchema);
  if (found == kCardPricesCardFileVersion) return verify_schema(db, kSchemaVersion3);
  if (found == kClusteredCardFileVersion) return verify_schema(db, kSchemaVersion2);
  if (found == kFirstCardFileVersion) {
    const FileStatus without_history = verify_schema(db, kSchemaVersion1);
    return without_history == FileStatus::ok() ? without_history
                                               : verify_schema(db, kSchemaVersion1WithHistory);
  }
  return FileStatus::not_a_card_file();  // newer than this program
}

// The whole of the current schema with its marks, for a new file.
std::string current_schema_sql() {
  std::string sql;
  for (const SchemaObject& object : kSchema) sql += std::string(object.sql) + ";";
  sql += "PRAGMA application_id = " + std::to_string(kCardFileApplicationId) + ";";
  sql += "PRAGMA user_version = " + std::to_string(kCardFileVersion) + ";";
  return sql;
}

// Turns a file of version 1, 2 or 3 into one of version 4 inside a write
// transaction that has begun: see upgrade_in_transaction.
int write_as_current(const Database& db, int found) {
  const bool with_history = found != kFirstCardFileVersion ||
                            verify_schema(db, kSchemaVersion1WithHistory) == FileStatus::ok();
  std::string sql = "ALTER TABLE card RENAME TO card_before;";
  sql += std::string(kCardTable) + ";";
  if (found == kFirstCardFileVersion) {
    sql +=
        "INSERT INTO card (card_key, seq, record) "
        "SELECT substr(record, 1, 4), seq, record FROM card_before ORDER BY substr(record, 1, 4);";
  } else {
    // A record joined as text is kept under its first 4 characters, as text,
    // which the key check of the table asks; one joined as bytes keeps its
    // key, which the check refuses unless it is the record's own.
    sql +=
        "INSERT INTO card (card_key, seq, record) "
        "SELECT CASE WHEN typeof(record) = 'blob' THEN card_key ELSE substr(record, 1, 4) END, "
        "seq, record FROM (SELECT card_key, seq, CASE WHEN typeof(card_key) = 'blob' AND "
        "typeof(first_name) = 'blob' AND typeof(last_name) = 'blob' AND typeof(rest) = 'blob' "
        "THEN CAST(card_key || first_name || last_name || rest AS BLOB) "
        "ELSE card_key || first_name || last_name || rest END AS record "
        "FROM card_before) ORDER BY card_key;";
  }
  sql += "DROP TABLE card_before;";
  sql += std::string(kLastNameIndex) + ";";
  if (!with_history) sql += std::string(kPriceHistoryTable) + ";";
  if (found != kCardPricesCardFileVersion) sql += std::string(kCardPriceTable) + ";";
  sql += "PRAGMA user_version = " + std::to_string(kCardFileVersion) + ";";
  return db.exec(sql.c_str());
}

// Writes a file of version 1, 2 or 3 as one of version 4 in a transaction of
// its own that first runs the integrity check. Another program may have
// upgraded the file meanwhile; then nothing is written and
// `upgraded_elsewhere` is set.
FileStatus rewrite_as_current(const Database& db, bool& upgraded_elsewhere) {
  Transaction transaction(db);
  if (!transaction.began()) return status_from_sqlite(transaction.begin_result());
  int found = 0;
  if (int rc = pragma_value(db, "PRAGMA user_version", found); rc != SQLITE_OK) {
    return status_from_sqlite(rc);
  }
  if (found == kCardFileVersion) {
    upgraded_elsewhere = true;
    return FileStatus::ok();
  }
  if (found < kFirstCardFileVersion || found > kCardPricesCardFileVersion) {
    return FileStatus::not_a_card_file();
  }
  // No write goes into a damaged file, the upgrade's neither.
  if (int rc = check_before_write(db); rc != SQLITE_OK) return status_from_sqlite(rc);
  // SQLite's key check refuses a record that the old file keeps under another
  // key than its own: a damaged record, not a failure of the database.
  if (int rc = write_as_current(db, found); rc != SQLITE_OK) {
    return (rc & 0xFF) == SQLITE_CONSTRAINT ? FileStatus::damaged_record() : status_from_sqlite(rc);
  }
  if (int rc = transaction.commit(); rc != SQLITE_OK) return status_from_sqlite(rc);
  return FileStatus::ok();
}

// The cheap checks of a card file's structure, once SQLite has rolled back
// any journal left by a program that was killed: the file holds the pages its
// header counts, and nothing but whole pages. A file cut short, or grown by a
// part of a page, is damaged even where SQLite would read zeros for the
// missing part or ignore the extra. Whole pages beyond the count are what a
// kill leaves between a commit that shrank the file (its journal already
// gone) and the truncation that follows; SQLite ignores them, and so do we.
FileStatus check_structure(const Database& db) {
  Transaction read(db, "BEGIN");
  if (!read.began()) return open_failure(read.begin_result(), false);
  int pages = 0;
  int page_size = 0;
  int rc = pragma_value(db, "PRAGMA page_count", pages);  // begins the read
  if (rc == SQLITE_OK) rc = pragma_value(db, "PRAGMA page_size", page_size);
  sqlite3_int64 size = -1;
  sqlite3_file* file = nullptr;
  if (rc == SQLITE_OK) {
    rc = sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_FILE_POINTER, &file);
  }
  if (rc == SQLITE_OK && file != nullptr && file->pMethods != nullptr) {
    rc = file->pMethods->xFileSize(file, &size);
  }
  read.commit();
  if (rc != SQLITE_OK) return open_failure(rc, false);
  const sqlite3_int64 counted = sqlite3_int64{pages} * page_size;
  if (size < counted || page_size <= 0 || size % page_size != 0) {
    return FileStatus::not_a_card_file();
  }
  return FileStatus::ok();
}

// The schema of a new file, in one transaction; SQLite's result, and its
// words for a failure in `words`, kept before the guard's rollback.
int write_current_schema(const Database& db, std::string& words) {
  Transaction transaction(db);
  int rc = transaction.begin_result();
  if (rc == SQLITE_OK) rc = db.exec(current_schema_sql().c_str());
  if (rc == SQLITE_OK) rc = transaction.commit();
  if (rc != SQLITE_OK) words = db.error_message();
  return rc;
}

FileStatus create_card_database(const std::filesystem::path& path, bool existed,
                                int busy_timeout_ms, Database& out, int& version,
                                std::string* reason) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | kOpenFlags, nullptr);
  Database db(raw);
  if (rc != SQLITE_OK) {
    if (reason != nullptr) *reason = db.error_message();
    return open_failure(rc, true);
  }
  make_safe(db, busy_timeout_ms);
  std::string words;
  if (int e = write_current_schema(db, words); e != SQLITE_OK) {
    const FileStatus status = open_failure(e, true);
    if (reason != nullptr) *reason = words;
    db.reset();
    std::error_code ignored;
    if (!existed) std::filesystem::remove(path, ignored);
    return status;
  }
  out = std::move(db);
  version = kCardFileVersion;
  return FileStatus::created();
}

}  // namespace

FileStatus open_card_database(const std::filesystem::path& path, int busy_timeout_ms, OpenMode mode,
                              Database& out, int& version, std::string* reason) {
  version = 0;
  if (!journal_is_usable(path)) {
    // A journal that cannot even be looked at (its name too long, say).
    if (reason != nullptr && errno != 0) *reason = std::strerror(errno);
    return FileStatus::not_a_card_file();
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (reason != nullptr && errno != ENOENT) *reason = std::strerror(errno);
    if (errno == EACCES) return FileStatus::no_permission();
    if (errno != ENOENT) return FileStatus::permanent_error();
    if (mode != OpenMode::create_if_missing) return FileStatus::cannot_create();
    return create_card_database(path, false, busy_timeout_ms, out, version, reason);
  }
  if (!S_ISREG(info.st_mode)) return FileStatus::not_a_card_file();
  // A reader that may write opens the file for writing all the same, so that
  // SQLite can roll back the journal of a program killed in an update; its
  // own statements are kept from writing by query_only.
  const bool may_write = ::access(path.c_str(), R_OK | W_OK) == 0;
  if (!may_write && (mode != OpenMode::read_only || ::access(path.c_str(), R_OK) != 0)) {
    return FileStatus::no_permission();
  }
  const bool read_only = mode == OpenMode::read_only;
  if (info.st_size == 0) {
    if (mode != OpenMode::create_if_missing) return FileStatus::not_a_card_file();
    return create_card_database(path, true, busy_timeout_ms, out, version, reason);
  }
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(
      path.c_str(), &raw, (may_write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | kOpenFlags,
      nullptr);
  Database db(raw);
  if (rc != SQLITE_OK) return open_failure(rc, false);
  // The header is looked at through the connection, before SQLite reads the
  // file: a descriptor of our own, closed after, would drop the locks that
  // other connections of this process hold on the file.
  FileHeader header{};
  sqlite3_int64 size = 0;
  if (read_file_header(db, header, size) != SQLITE_OK || !has_card_file_header(header)) {
    return FileStatus::not_a_card_file();
  }
  // Before SQLite reads the file, and with it any journal beside it.
  if (!foreign_companion(db.get(), path).empty()) return FileStatus::not_a_card_file();
  make_safe(db, busy_timeout_ms);
  if (read_only) db.exec("PRAGMA query_only = 1");
  if (FileStatus s = verify_card_database(db, version); !(s == FileStatus::ok())) return s;
  if (FileStatus s = check_structure(db); !(s == FileStatus::ok())) return s;
  out = std::move(db);
  return FileStatus::ok();
}

int read_file_header(const Database& db, FileHeader& header, sqlite3_int64& size) {
  sqlite3_file* file = nullptr;
  int rc = sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_FILE_POINTER, &file);
  if (rc != SQLITE_OK) return rc;
  if (file == nullptr || file->pMethods == nullptr) return SQLITE_CORRUPT;
  rc = file->pMethods->xRead(file, header.data(), static_cast<int>(header.size()), 0);
  if (rc != SQLITE_OK) return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_CORRUPT : rc;
  return file->pMethods->xFileSize(file, &size);
}

int read_header_at(const std::filesystem::path& path, FileHeader& header, sqlite3_int64& size) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | kOpenFlags, nullptr);
  const Database db(raw);  // opened, never read by SQLite
  return rc == SQLITE_OK ? read_file_header(db, header, size) : rc;
}

int upgrade_in_transaction(const Database& db, bool& upgraded) {
  upgraded = false;
  int found = 0;
  if (int rc = pragma_value(db, "PRAGMA user_version", found); rc != SQLITE_OK) return rc;
  if (found == kCardFileVersion) return SQLITE_OK;
  // Another program made the file something this program does not write.
  if (found < kFirstCardFileVersion || found > kCardPricesCardFileVersion) return SQLITE_SCHEMA;
  const int rc = write_as_current(db, found);
  upgraded = rc == SQLITE_OK;
  return rc;
}

FileStatus upgrade_card_database(const Database& db, int& version) {
  const CacheSize batch(db, kBatchCacheKiB);
  bool upgraded_elsewhere = false;
  if (FileStatus s = rewrite_as_current(db, upgraded_elsewhere); s.is_failure()) return s;
  if (!upgraded_elsewhere) compact_card_database(db);
  return verify_card_database(db, version);
}

int check_before_write(const Database& db, std::string* problem) {
  Statement check;
  int rc = check.prepare(db, card_sql::kIntegrityCheck);
  if (rc != SQLITE_OK) return rc;
  rc = check.step();
  if (rc == SQLITE_ROW && check.column_text(0) == "ok") return SQLITE_OK;
  if (rc == SQLITE_ROW && problem != nullptr) *problem = check.column_text(0);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
}

int card_file_version(const Database& db) {
  int version = 0;
  return verify_card_database(db, version) == FileStatus::ok() ? version : 0;
}

bool holds_writable_schema(const Database& db) {
  int version = 0;
  return verify_card_database(db, version) == FileStatus::ok() && version == kCardFileVersion;
}

bool is_damage(int result_code) {
  const int primary = result_code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

void compact_card_database(const Database& db) {
  // A failure leaves the file as sound as it was, only less compact.
  db.exec("VACUUM");
}

int drop_last_name_index(const Database& db) { return db.exec("DROP INDEX card_by_last_name"); }
int create_last_name_index(const Database& db, int sort_kib) {
  if (sort_kib == kBatchCacheKiB) return db.exec(kLastNameIndex);
  set_cache_kib(db, sort_kib);
  const int rc = db.exec(kLastNameIndex);
  set_cache_kib(db, kBatchCacheKiB);
  return rc;
}

namespace {

constexpr std::size_t kKeyWidth = card_layout::card_key.width;

const char* type_name(int held) {
  return held == SQLITE_BLOB      ? "blob"
         : held == SQLITE_TEXT    ? "text"
         : held == SQLITE_INTEGER ? "integer"
         : held == SQLITE_FLOAT   ? "real"
                                  : "null";
}

}  // namespace

std::string_view value_bytes(sqlite3_value* value) {
  const void* p = sqlite3_value_blob(value);
  const auto n = static_cast<std::size_t>(sqlite3_value_bytes(value));
  return p != nullptr ? std::string_view(static_cast<const char*>(p), n) : std::string_view();
}

bool kept_under_another_key(std::string_view record, bool record_as_bytes, std::string_view key,
                            bool key_as_bytes) {
  return record_as_bytes && (!key_as_bytes || key != record.substr(0, kKeyWidth));
}

RowParts row_parts(const Statement& st) {
  RowParts row;
  row.type = "blob";
  // A statement of the current version reads the record as one value, then
  // the key it is kept under, and at most `seq` after them.
  if (sqlite3_column_count(st.get()) <= 3) {
    sqlite3_value* value = sqlite3_column_value(st.get(), 0);
    const int held = sqlite3_value_type(value);
    if (held == SQLITE_BLOB) {
      row.held_as_bytes = 0xFU;
    } else {
      row.bytes = false;
      row.type = type_name(held);
    }
    const std::string_view record = value_bytes(value);
    sqlite3_value* key = sqlite3_column_value(st.get(), 1);
    const int key_held = sqlite3_value_type(key);
    row.key_type = type_name(key_held);
    row.key = value_bytes(key);
    row.misfiled =
        kept_under_another_key(record, held == SQLITE_BLOB, row.key, key_held == SQLITE_BLOB);
    // Cut where the parts of a record lie, so that a pass finds its key in
    // them as in the parts of an older file.
    constexpr std::array<std::size_t, 4> kStart{
        0, card_layout::first_name.offset, card_layout::last_name.offset,
        card_layout::last_name.offset + card_layout::last_name.width};
    for (std::size_t part = 0; part < 4; ++part) {
      const std::size_t from = std::min(kStart[part], record.size());
      const std::size_t to = part == 3 ? record.size() : std::min(kStart[part + 1], record.size());
      row.part[part] = record.substr(from, to - from);
    }
    row.size = record.size();
    return row;
  }
  for (int part = 0; part < 4; ++part) {
    sqlite3_value* value = sqlite3_column_value(st.get(), part);
    // How SQLite holds a value is asked before its bytes, which may convert it.
    const int held = sqlite3_value_type(value);
    if (held == SQLITE_BLOB) row.held_as_bytes |= 1U << static_cast<unsigned>(part);
    if (held != SQLITE_BLOB && row.bytes) {
      row.bytes = false;
      row.type = type_name(held);
    }
    if (part == 0) row.key_type = type_name(held);
    row.part[static_cast<std::size_t>(part)] = value_bytes(value);
    row.size += row.part[static_cast<std::size_t>(part)].size();
  }
  // A file of version 2 or 3 keeps the key as the record's first part, so a
  // record is kept under its own key unless that part is not 4 bytes. A
  // version-1 file has no key of its own: its statements read the whole
  // record as the last part.
  if (std::string_view(sqlite3_column_name(st.get(), 0)) == "card_key") {
    row.key = row.part[0];
    row.misfiled = row.bytes && row.key.size() != kKeyWidth;
  } else {
    row.key = row.part[3].substr(0, kKeyWidth);
  }
  return row;
}

std::int64_t row_seq(const Statement& st) {
  return st.column_int(sqlite3_column_count(st.get()) - 1);
}

void RowParts::copy_to(char* out) const {
  for (const std::string_view p : part) out = std::copy(p.begin(), p.end(), out);
}

void row_record(const Statement& st, RowRecord& record) {
  const RowParts row = row_parts(st);
  record.bytes.resize(row.size);
  row.copy_to(record.bytes.data());
  record.type = row.type;
  record.key = row.key;
  record.key_type = row.key_type;
  record.fault = record_fault(record.bytes, row.as_bytes());
  if (record.fault == RecordFault::none && row.misfiled) record.fault = RecordFault::wrong_key;
}

void bind_parts(Statement& st, const CardRecord& card) {
  st.bind_blob(1, card.card_key());
  st.bind_blob(2, card.bytes());
}

CacheSize::CacheSize(const Database& db, int kib) : db_(db) { set_cache_kib(db_, kib); }
CacheSize::~CacheSize() { set_cache_kib(db_, kProgramCacheKiB); }

FileStatus status_from_sqlite(int result_code) {
  // The file open was renamed or removed (a restore kept it aside): no
  // matter of permission, but of another program that changed the card file.
  if (result_code == SQLITE_READONLY_DBMOVED) return FileStatus::other_failure();
  switch (result_code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return FileStatus::locked();
    case SQLITE_PERM:
    case SQLITE_READONLY:
      return FileStatus::no_permission();
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
      return FileStatus::permanent_error();
    default:
      return FileStatus::other_failure();
  }
}

FileStatus private_copy(const Database& file, Database& out, int& version) {
  sqlite3* raw = nullptr;
  // A private temporary file that SQLite removes when the copy is closed: its
  // pages stay within the page cache, where a copy in memory would hold the
  // whole card file.
  const int rc = sqlite3_open_v2("", &raw, SQLITE_OPEN_READWRITE | kOpenFlags, nullptr);
  Database copy(raw);
  if (rc != SQLITE_OK) return FileStatus::permanent_error();
  make_safe(copy, kBusyTimeoutMs);
  file.start_operation();
  sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", file.get(), "main");
  if (backup == nullptr) return status_from_sqlite(sqlite3_errcode(copy.get()));
  const int stepped = sqlite3_backup_step(backup, -1);
  if (const int finished = sqlite3_backup_finish(backup);
      stepped != SQLITE_DONE || finished != SQLITE_OK) {
    return status_from_sqlite(stepped != SQLITE_DONE ? stepped : finished);
  }
  if (FileStatus s = verify_card_database(copy, version); !(s == FileStatus::ok())) return s;
  if (version != kCardFileVersion) {
    if (FileStatus s = upgrade_card_database(copy, version); !(s == FileStatus::ok())) return s;
  }
  out = std::move(copy);
  return FileStatus::ok();
}
