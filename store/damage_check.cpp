#include "store/damage_check.h"

#include <sys/stat.h>

#include <array>

#include "store/card_database.h"

namespace {

std::uint32_t big_endian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// The cheap checks of every write: the header's own page size and page count
// (valid when its "valid for" number is its change counter) agree with the
// file's size, which holds nothing but whole pages.
bool header_fits(const FileHeader& header, sqlite3_int64 size) {
  const std::uint32_t field = (std::uint32_t{header[16]} << 8) | header[17];
  const sqlite3_int64 page_size = field == 1 ? 65536 : field;
  if (page_size < 512 || (page_size & (page_size - 1)) != 0) return false;
  if (size <= 0 || size % page_size != 0) return false;
  if (big_endian(&header[92]) != big_endian(&header[24])) return true;
  return sqlite3_int64{big_endian(&header[28])} * page_size <= size;
}

// Which file `path` names now, its size, and when its inode last changed. The
// time of modification is not it: any program may set that back (touch -r,
// rsync -t), and a write behind SQLite's back would then pass for none. The
// inode's change time is the system's own, moved by every write and by
// every change of the time of modification.
void identify(const std::string& path, SoundMark& mark) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return;
  mark.device = static_cast<std::uint64_t>(info.st_dev);
  mark.inode = static_cast<std::uint64_t>(info.st_ino);
  mark.size = static_cast<std::int64_t>(info.st_size);
  mark.changed_ns = std::int64_t{info.st_ctim.tv_sec} * 1'000'000'000 + info.st_ctim.tv_nsec;
}

}  // namespace

bool unchanged_since(const SoundMark& then, const SoundMark& now) {
  return then.path == now.path && then.device == now.device && then.inode == now.inode &&
         then.size == now.size && then.changed_ns == now.changed_ns && then.counter == now.counter;
}

int read_mark(const Database& db, SoundMark& mark) {
  mark = SoundMark{};
  FileHeader header{};
  sqlite3_int64 size = 0;
  if (int rc = read_file_header(db, header, size); rc != SQLITE_OK) return rc;
  if (!header_fits(header, size)) return SQLITE_CORRUPT;
  if (const char* path = sqlite3_db_filename(db.get(), "main"); path != nullptr) {
    mark.path = path;
    identify(mark.path, mark);
  }
  mark.counter = big_endian(&header[24]);
  return SQLITE_OK;
}

int DamageCheck::before_write(const Database& db, std::string* problem) {
  if (int rc = read_mark(db, seen_); rc != SQLITE_OK) return rc;
  const SoundMark& mark = *mark_;
  if (mark.known && unchanged_since(mark, seen_)) {
    return SQLITE_OK;  // no other connection has written it since it was found sound
  }
  mark_->known = false;
  // The check goes through a connection of its own, which reads the schema
  // and every page from the file: a write behind SQLite's back leaves the
  // page cache and the parsed schema of `db` as they were. It reads under the
  // lock that `db` holds.
  sqlite3_db_release_memory(db.get());
  Database fresh;
  int version = 0;
  const FileStatus opened =
      open_card_database(seen_.path, kBusyTimeoutMs, OpenMode::read_only, fresh, version);
  if (opened.file_class() == '3') return SQLITE_CORRUPT;
  if (opened.is_failure()) return SQLITE_IOERR;
  if (!holds_writable_schema(fresh)) {
    // A sound file of an older version (a backup made before an upgrade,
    // restored since) is the writer's to follow, not damage.
    const int now = card_file_version(fresh);
    return now != 0 && now < kCardFileVersion ? SQLITE_SCHEMA : SQLITE_CORRUPT;
  }
  return check_before_write(fresh, problem);
}

void DamageCheck::committed() {
  // The commit added one to the counter; it is this process's own change. The
  // time is read after it, outside the lock: another program's write in
  // between also moves the counter, so it cannot pass for ours.
  SoundMark mark = seen_;
  mark.counter += 1;
  identify(mark.path, mark);
  mark.known = mark.inode == seen_.inode && mark.device == seen_.device;
  *mark_ = mark;
}

void DamageCheck::abandoned() { mark_->known = false; }
