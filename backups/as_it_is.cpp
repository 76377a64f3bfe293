#include "backups/as_it_is.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "backups/pending_file.h"
#include "backups/stale_pending.h"
#include "store/card_database.h"
#include "store/damage_check.h"
#include "store/descriptor.h"
#include "store/transaction.h"

namespace {

// The header's change counter, its schema cookie and the number the counter
// was valid for, bytes 24 to 27, 40 to 43 and 92 to 95 of the file: they
// count writes (a backup's copy moves each), not what the file holds.
constexpr std::size_t kCounterAt = 24;
constexpr std::size_t kSchemaCookieAt = 40;
constexpr std::size_t kValidForAt = 92;
constexpr std::size_t kCountBytes = 4;
constexpr std::size_t kChunk = std::size_t{64} * 1024;

// Reads up to `size` bytes, fewer only at the end of the file; -1 on a failure.
ssize_t read_fully(int fd, char* into, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, into + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

bool write_fully(int fd, const char* from, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, from, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    from += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The identity, size and inode change time of the file, as a mark holds them.
bool same_since(const std::filesystem::path& path, const SoundMark& then) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 &&
         static_cast<std::uint64_t>(info.st_dev) == then.device &&
         static_cast<std::uint64_t>(info.st_ino) == then.inode &&
         static_cast<std::int64_t>(info.st_size) == then.size &&
         std::int64_t{info.st_ctim.tv_sec} * 1'000'000'000 + info.st_ctim.tv_nsec ==
             then.changed_ns;
}

// The mark of the card file, read under a read transaction of a connection
// that goes at once: no lock of this process is held on the card file while
// its bytes are read through a descriptor of its own, whose close would drop
// them.
FileStatus mark_of(const std::filesystem::path& cardfile, SoundMark& mark, std::string& failure) {
  Database db;
  int version = 0;
  if (const FileStatus s =
          open_card_database(cardfile, kBusyTimeoutMs, OpenMode::read_only, db, version);
      s.is_failure()) {
    return s;
  }
  const Transaction read(db, "BEGIN");
  if (!read.began() || db.exec("SELECT 1 FROM sqlite_schema LIMIT 1") != SQLITE_OK ||
      read_mark(db, mark) != SQLITE_OK) {
    failure = "the card file's header cannot be read: " + db.error_message();
    return FileStatus::permanent_error();
  }
  return FileStatus::ok();
}

// Copies every byte of `from` into the descriptor `to`.
bool copy_bytes(const std::filesystem::path& from, int to, std::string& failure) {
  const Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  std::array<char, kChunk> chunk{};
  ssize_t n = in.get() < 0 ? -1 : 0;
  while (n >= 0 && (n = read_fully(in.get(), chunk.data(), chunk.size())) > 0) {
    if (!write_fully(to, chunk.data(), static_cast<std::size_t>(n))) {
      failure = std::strerror(errno);
      return false;
    }
  }
  if (n < 0) failure = "cannot read " + from.string() + ": " + std::strerror(errno);
  return n == 0;
}

}  // namespace

FileStatus keep_aside_as_it_is(const std::filesystem::path& cardfile, std::filesystem::path& aside,
                               SoundMark& mark, std::string& failure) {
  aside.clear();
  if (const FileStatus s = mark_of(cardfile, mark, failure); s.is_failure()) return s;
  const std::filesystem::path name = aside_name(cardfile, ".damaged-");
  // Made as the card file's own new file, which a later command removes
  // when a kill leaves it (backups/stale_pending.h).
  PendingFile pending;
  if (!pending.create(cardfile, failure)) return FileStatus::cannot_create();
  {
    const Descriptor out(::open(pending.path().c_str(), O_WRONLY | O_CLOEXEC));
    if (out.get() < 0 || !copy_bytes(cardfile, out.get(), failure)) {
      if (failure.empty()) failure = std::strerror(errno);
      return FileStatus::permanent_error();
    }
  }
  if (!same_since(mark.path, mark)) {
    failure =
        "another program changed the card file while it was kept aside; run the command "
        "again";
    return FileStatus::other_failure();
  }
  if (!pending.put_in_place(name, false, failure)) return FileStatus::permanent_error();
  aside = name;
  mark.known = true;
  return FileStatus::ok();
}

bool holds_the_same(const std::filesystem::path& backup, const std::filesystem::path& cardfile) {
  for (const char* companion : {"-journal", "-wal"}) {
    struct stat info {};
    if (::lstat((cardfile.string() + companion).c_str(), &info) == 0) return false;
  }
  struct stat a {};
  struct stat b {};
  if (::stat(backup.c_str(), &a) != 0 || ::stat(cardfile.c_str(), &b) != 0 || !S_ISREG(a.st_mode) ||
      !S_ISREG(b.st_mode) || a.st_size != b.st_size) {
    return false;
  }
  const Descriptor one(::open(backup.c_str(), O_RDONLY | O_CLOEXEC));
  const Descriptor two(::open(cardfile.c_str(), O_RDONLY | O_CLOEXEC));
  if (one.get() < 0 || two.get() < 0) return false;
  std::array<char, kChunk> x{};
  std::array<char, kChunk> y{};
  for (bool first = true;; first = false) {
    const ssize_t n = read_fully(one.get(), x.data(), x.size());
    if (n < 0 || read_fully(two.get(), y.data(), y.size()) != n) return false;
    if (n == 0) return true;
    if (first && static_cast<std::size_t>(n) >= kValidForAt + kCountBytes) {
      for (const std::size_t at : {kCounterAt, kSchemaCookieAt, kValidForAt}) {
        std::memset(x.data() + at, 0, kCountBytes);
        std::memset(y.data() + at, 0, kCountBytes);
      }
    }
    if (std::memcmp(x.data(), y.data(), static_cast<std::size_t>(n)) != 0) return false;
  }
}
