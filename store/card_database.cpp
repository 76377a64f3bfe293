#include "store/card_database.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "store/card_sql.h"

namespace {

struct SchemaObject {
  const char* type;
  const char* name;
  const char* table;  // the table itself, or the table of an index
  const char* sql;
};

// In the order of their names, as the schema check reads them.
constexpr std::array<SchemaObject, 4> kSchema{{
    {"table", "card", "card",
     "CREATE TABLE card (seq INTEGER PRIMARY KEY, record BLOB NOT NULL "
     "CHECK (typeof(record) = 'blob' AND length(record) = 100))"},
    {"index", "card_by_key", "card",
     "CREATE UNIQUE INDEX card_by_key ON card (substr(record, 1, 4))"},
    // The record in the last-name index lets a pass in that order read the
    // index alone, instead of looking up every record in the table.
    {"index", "card_by_last_name", "card",
     "CREATE INDEX card_by_last_name ON card (substr(record, 16, 20), seq, record)"},
    // One row for each price update, oldest first; amounts are hundredths.
    {"table", "price_history", "price_history",
     "CREATE TABLE price_history (seq INTEGER PRIMARY KEY, at TEXT NOT NULL, "
     "edition TEXT NOT NULL, value_before INTEGER NOT NULL, value_after INTEGER NOT NULL, "
     "cost_before INTEGER NOT NULL, cost_after INTEGER NOT NULL)"},
}};

std::uint32_t big_endian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// Looks at the file's first 100 bytes without SQLite: a card file has the
// database header with our application id and version.
bool has_card_file_header(const std::filesystem::path& path) {
  std::array<unsigned char, 100> header{};
  std::ifstream in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return false;
  static constexpr char kMagic[] = "SQLite format 3";  // with its terminating zero
  // A card file keeps a rollback journal: the file format's write and read
  // versions are 1. A file switched to WAL (2) by another program is refused
  // before SQLite would make its -wal and -shm files.
  return std::memcmp(header.data(), kMagic, sizeof kMagic) == 0 && header[18] == 1 &&
         header[19] == 1 &&
         big_endian(&header[60]) == static_cast<std::uint32_t>(kCardFileVersion) &&
         big_endian(&header[68]) == static_cast<std::uint32_t>(kCardFileApplicationId);
}

// A journal beside the card file that is not a regular file (a pipe, a
// folder, a link) would make SQLite wait on it for good or fail in the middle
// of a write; such a card file is not used at all.
bool journal_is_usable(const std::filesystem::path& path) {
  const std::string journal = path.string() + "-journal";
  struct stat info {};
  if (::lstat(journal.c_str(), &info) != 0) return errno == ENOENT;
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
  // A pass over the file reads its pages in order, so a small page cache
  // serves it as well as a large one, and memory stays the same at any size.
  db.exec("PRAGMA cache_size = -256");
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

// Status "00" when the open database is exactly a card file of ours.
FileStatus verify_card_database(const Database& db) {
  int app = 0;
  int version = 0;
  if (int rc = pragma_value(db, "PRAGMA application_id", app); rc != SQLITE_OK) {
    return open_failure(rc, false);
  }
  if (int rc = pragma_value(db, "PRAGMA user_version", version); rc != SQLITE_OK) {
    return open_failure(rc, false);
  }
  if (app != kCardFileApplicationId || version != kCardFileVersion) {
    return FileStatus::not_a_card_file();
  }
  Statement st;
  int rc = st.prepare(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY name");
  if (rc != SQLITE_OK) return open_failure(rc, false);
  std::size_t seen = 0;
  while ((rc = st.step()) == SQLITE_ROW) {
    if (seen == kSchema.size()) return FileStatus::not_a_card_file();
    const SchemaObject& want = kSchema[seen++];
    if (st.column_text(0) != want.type || st.column_text(1) != want.name ||
        st.column_text(2) != want.table || st.column_text(3) != want.sql) {
      return FileStatus::not_a_card_file();
    }
  }
  if (rc != SQLITE_DONE) return open_failure(rc, false);
  return seen == kSchema.size() ? FileStatus::ok() : FileStatus::not_a_card_file();
}

// The cheap checks of a card file's structure, once SQLite has rolled back
// any journal left by a program that was killed: the file is exactly as long
// as the pages its header counts. A file cut short or grown is damaged even
// where SQLite would read zeros for the missing part, or ignore the extra.
FileStatus check_structure(const Database& db) {
  if (int rc = db.exec("BEGIN"); rc != SQLITE_OK) return open_failure(rc, false);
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
  db.exec("COMMIT");
  if (rc != SQLITE_OK) return open_failure(rc, false);
  if (size != sqlite3_int64{pages} * page_size) return FileStatus::not_a_card_file();
  return FileStatus::ok();
}

FileStatus create_card_database(const std::filesystem::path& path, bool existed,
                                int busy_timeout_ms, const char* vfs, Database& out) {
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs);
  Database db(raw);
  if (rc != SQLITE_OK) return open_failure(rc, true);
  make_safe(db, busy_timeout_ms);
  std::string sql = "BEGIN IMMEDIATE;";
  for (const SchemaObject& object : kSchema) sql += std::string(object.sql) + ";";
  sql += "PRAGMA application_id = " + std::to_string(kCardFileApplicationId) + ";";
  sql += "PRAGMA user_version = " + std::to_string(kCardFileVersion) + ";COMMIT;";
  if (int e = db.exec(sql.c_str()); e != SQLITE_OK) {
    const FileStatus status = open_failure(e, true);
    db.reset();
    std::error_code ignored;
    if (!existed) std::filesystem::remove(path, ignored);
    return status;
  }
  out = std::move(db);
  return FileStatus::created();
}

}  // namespace

FileStatus open_card_database(const std::filesystem::path& path, int busy_timeout_ms, OpenMode mode,
                              Database& out, const std::string& vfs_name) {
  const char* vfs = vfs_name.empty() ? nullptr : vfs_name.c_str();
  if (!journal_is_usable(path)) return FileStatus::not_a_card_file();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == EACCES) return FileStatus::no_permission();
    if (errno != ENOENT) return FileStatus::permanent_error();
    if (mode != OpenMode::create_if_missing) return FileStatus::cannot_create();
    return create_card_database(path, false, busy_timeout_ms, vfs, out);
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
    return create_card_database(path, true, busy_timeout_ms, vfs, out);
  }
  if (!has_card_file_header(path)) return FileStatus::not_a_card_file();

  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                 may_write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, vfs);
  Database db(raw);
  if (rc != SQLITE_OK) return open_failure(rc, false);
  make_safe(db, busy_timeout_ms);
  if (read_only) db.exec("PRAGMA query_only = 1");
  if (FileStatus s = verify_card_database(db); !(s == FileStatus::ok())) return s;
  if (FileStatus s = check_structure(db); !(s == FileStatus::ok())) return s;
  out = std::move(db);
  return FileStatus::ok();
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

bool is_damage(int result_code) {
  const int primary = result_code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

FileStatus status_from_sqlite(int result_code) {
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
