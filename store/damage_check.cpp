#include "store/damage_check.h"

#include <sys/stat.h>

#include <array>

#include "store/card_database.h"
#include "store/transaction.h"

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

DamageCheck::DamageCheck(std::shared_ptr<SoundMark> mark) : mark_(std::move(mark)) {}
DamageCheck::~DamageCheck() = default;

void DamageCheck::check_ahead(const std::string& path) {
  ahead_.reset();
  ahead_ = std::make_unique<CheckAhead>(path, *mark_);
}

void DamageCheck::drop_ahead() { ahead_.reset(); }

int DamageCheck::before_write(const Database& db, std::string* problem) {
  if (int rc = read_mark(db, seen_); rc != SQLITE_OK) return rc;
  const SoundMark& mark = *mark_;
  if (mark.known && unchanged_since(mark, seen_)) {
    ahead_.reset();
    return SQLITE_OK;  // no other connection has written it since it was found sound
  }
  mark_->known = false;
  if (ahead_) {
    // The check begun ahead read the file under a lock of its own: what it
    // found holds when the file is as it was then, under this lock.
    const CheckAhead::Found found = ahead_->wait();
    ahead_.reset();
    if (found.checked && unchanged_since(found.mark, seen_)) {
      if (problem != nullptr) *problem = found.problem;
      return found.result;
    }
  }
  // The check goes through a connection of its own, which reads the schema
  // and every page from the file: a write behind SQLite's back leaves the
  // page cache and the parsed schema of `db` as they were. It reads under the
  // lock that `db` holds.
  sqlite3_db_release_memory(db.get());
  return check_whole(problem);
}

int DamageCheck::check_whole(std::string* problem) {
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

CheckAhead::CheckAhead(const std::string& path, const SoundMark& known) {
  int version = 0;
  if (open_card_database(path, kBusyTimeoutMs, OpenMode::read_only, db_, version).is_failure()) {
    return;  // the write's own check says what is wrong
  }
  thread_ = std::thread([this, known] { run(known); });
}

CheckAhead::~CheckAhead() {
  stop_ = true;
  // Safe from another thread while the connection is open; a check that has
  // not begun its statement yet sees stop_ instead.
  if (db_) sqlite3_interrupt(db_.get());
  wait();
}

const CheckAhead::Found& CheckAhead::wait() {
  if (thread_.joinable()) thread_.join();
  return found_;
}

// In the thread: the mark and the check under one read lock, so that the
// mark names the very file that the check read.
void CheckAhead::run(const SoundMark& known) {
  const Transaction read(db_, "BEGIN");
  if (!read.began() || stop_ || !holds_writable_schema(db_)) return;
  SoundMark mark;
  if (read_mark(db_, mark) != SQLITE_OK) return;
  if ((known.known && unchanged_since(known, mark)) || stop_) return;
  std::string problem;
  const int rc = check_before_write(db_, &problem);
  if (rc != SQLITE_OK && !is_damage(rc)) return;  // interrupted, or a failure to read
  found_ = Found{true, rc, std::move(problem), std::move(mark)};
}
