#include "store/card_database.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "store/card_connection.h"
#include "store/card_schema.h"
#include "store/card_sql.h"
#include "store/journal_check.h"
#include "store/transaction.h"

// The card database's open and the checks of a write; its schema is in
// card_schema.cpp, its upgrade in card_upgrade.cpp, its rows in card_rows.cpp
// and its private copy in private_copy.cpp.

namespace {

std::uint32_t big_endian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// A card file by its header: the database header with our application id.
// Its version is read through SQLite, after any interrupted transaction has
// been rolled back.
bool has_card_file_header(const FileHeader& header) {
  // A card file keeps a rollback journal: the file format's write and read
  // versions are 1. A file switched to WAL (2) by another program is refused
  // before SQLite would make its -wal and -shm files.
  return has_database_magic(header) && header[18] == 1 && header[19] == 1 &&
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

bool has_database_magic(const FileHeader& header) {
  static constexpr char kMagic[] = "SQLite format 3";  // with its terminating zero
  return std::memcmp(header.data(), kMagic, sizeof kMagic) == 0;
}

int read_header_at(const std::filesystem::path& path, FileHeader& header, sqlite3_int64& size) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | kOpenFlags, nullptr);
  const Database db(raw);  // opened, never read by SQLite
  return rc == SQLITE_OK ? read_file_header(db, header, size) : rc;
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
