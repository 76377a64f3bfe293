#include "store/journal_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "store/descriptor.h"

namespace {

// The rollback journal as SQLite writes it: a header padded to its sector
// size (magic, record count, checksum seed, the file's page count at the
// start of the transaction, sector size, page size), then records of a page
// number, the page as it was and a checksum; a journal may hold several such
// segments. A super-journal's name, when there is one, ends the journal:
// its length, its checksum and the magic are the last 16 bytes.
constexpr std::array<unsigned char, 8> kJournalMagic{0xd9, 0xd5, 0x05, 0xf9,
                                                     0x20, 0xa1, 0x63, 0xd7};
constexpr std::size_t kHeaderFields = 28;
constexpr std::uint32_t kLockBytePage = 0x40000000;  // SQLite's pending byte
constexpr std::uint32_t kWholeFile = 0xffffffff;     // a record count read from the size

std::uint32_t big_endian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

bool power_of_two_between(std::uint32_t n, std::uint32_t low, std::uint32_t high) {
  return n >= low && n <= high && (n & (n - 1)) == 0;
}

// A page size as the database header gives it: 1 stands for 65536.
std::uint32_t header_page_size(const unsigned char* header) {
  const std::uint32_t size = (std::uint32_t{header[16]} << 8) | header[17];
  return size == 1 ? 65536 : size;
}

bool read_at(int fd, unsigned char* out, std::size_t n, off_t at) {
  while (n > 0) {
    const ssize_t got = ::pread(fd, out, n, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    n -= static_cast<std::size_t>(got);
    at += got;
  }
  return true;
}

// What SQLite would do with a journal in its playback of a hot journal.
struct Playback {
  std::uint32_t page_size = 0;
  std::uint32_t original_pages = 0;  // the first segment's: the file is cut or grown to it
  std::uint64_t pages = 0;           // the pages it would write back
  std::optional<std::vector<unsigned char>> page_one;  // the first copy of page 1
};

// Reads the journal's segments as SQLite's playback does: it stops at a
// header without the magic, a record cut short, page number 0 or the lock
// page's, and a record whose checksum fails. "" when the journal was read, or
// why it cannot be played back as a card file's.
std::string read_playback(int fd, off_t size, Playback& play) {
  off_t at = 0;
  std::uint32_t sector = 0;
  std::array<unsigned char, kHeaderFields> header{};
  while (at + static_cast<off_t>(kHeaderFields) <= size) {
    if (!read_at(fd, header.data(), header.size(), at)) return "it cannot be read";
    if (std::memcmp(header.data(), kJournalMagic.data(), kJournalMagic.size()) != 0) break;
    std::uint32_t records = big_endian(&header[8]);
    const std::uint32_t seed = big_endian(&header[12]);
    if (at == 0) {
      play.original_pages = big_endian(&header[16]);
      sector = big_endian(&header[20]);
      play.page_size = big_endian(&header[24]);
      if (!power_of_two_between(play.page_size, 512, 65536) ||
          !power_of_two_between(sector, 32, 65536)) {
        return "its header is damaged";
      }
    }
    at += sector;
    const off_t record_size = off_t{play.page_size} + 8;
    if (records == kWholeFile) records = static_cast<std::uint32_t>((size - at) / record_size);
    std::vector<unsigned char> record(static_cast<std::size_t>(record_size));
    const std::uint32_t lock_page = kLockBytePage / play.page_size + 1;
    for (std::uint32_t r = 0; r < records; ++r, at += record_size) {
      if (at + record_size > size || !read_at(fd, record.data(), record.size(), at)) return "";
      const std::uint32_t page = big_endian(record.data());
      if (page == 0 || page == lock_page) return "";
      std::uint32_t sum = seed;
      for (std::uint32_t i = play.page_size - 200; i > 0 && i < play.page_size; i -= 200) {
        sum += record[4 + i];
      }
      if (sum != big_endian(&record[4 + play.page_size])) return "";
      if (page > play.original_pages) continue;  // SQLite skips it: the file is cut there
      ++play.pages;
      if (page == 1 && !play.page_one) {
        play.page_one.emplace(record.begin() + 4, record.begin() + 4 + play.page_size);
      }
    }
    at = (at + sector - 1) / sector * sector;
  }
  return "";
}

// True when the journal's last bytes name a super-journal, as SQLite reads
// them.
bool names_super_journal(int fd, off_t size) {
  std::array<unsigned char, 16> tail{};
  if (size < static_cast<off_t>(tail.size()) ||
      !read_at(fd, tail.data(), tail.size(), size - static_cast<off_t>(tail.size()))) {
    return false;
  }
  const std::uint32_t length = big_endian(tail.data());
  return std::memcmp(&tail[8], kJournalMagic.data(), kJournalMagic.size()) == 0 && length > 0 &&
         length <= static_cast<std::uint64_t>(size) - tail.size();
}

// True when the file at `path` was made after `time`, as far as the file
// system keeps a file's time of birth; false when it keeps none.
bool born_after(const std::string& path, const timespec& time) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &info) != 0 ||
      (info.stx_mask & STATX_BTIME) == 0) {
    return false;
  }
  const std::int64_t born =
      std::int64_t{info.stx_btime.tv_sec} * 1'000'000'000 + info.stx_btime.tv_nsec;
  return born > std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

// Why the journal at `name` is not the card file's, or "". `file` is the card
// file's own, under the shared lock held by the caller; `real` its name.
std::string judge_journal(const std::string& name, const std::string& real, sqlite3_file* file) {
  const Descriptor journal(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (journal.get() < 0) return errno == ENOENT ? "" : "it cannot be read";
  struct stat info {};
  if (::fstat(journal.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return "it is not a regular file";
  }
  const off_t size = info.st_size;
  unsigned char first = 0;
  if (size == 0 || !read_at(journal.get(), &first, 1, 0) || first == 0) return "";
  if (names_super_journal(journal.get(), size)) {
    return "it names another file, a super-journal, that SQLite would delete";
  }
  // A journal without the magic is not played back, and SQLite deletes it;
  // a database is no journal, and is left alone (a backup given that name).
  static constexpr char kDatabaseMagic[] = "SQLite format 3";  // with its terminating zero
  std::array<char, sizeof kDatabaseMagic> start{};
  if (size >= static_cast<off_t>(start.size()) &&
      read_at(journal.get(), reinterpret_cast<unsigned char*>(start.data()), start.size(), 0) &&
      std::memcmp(start.data(), kDatabaseMagic, start.size()) == 0) {
    return "it is a database, not a journal";
  }
  Playback play;
  if (std::string why = read_playback(journal.get(), size, play); !why.empty()) return why;
  if (play.page_size == 0) return "";  // no header: SQLite plays nothing back
  // Every fresh load of the same cards has the same first page, and so would
  // the copy in a journal left by the file that had the name before. A journal
  // last written before the card file was made is another file's, whatever it
  // holds.
  if (born_after(real, info.st_mtim)) {
    return "it was last written before the card file was made, by another file of that name";
  }

  std::array<unsigned char, 100> header{};
  sqlite3_int64 file_size = 0;
  if (file->pMethods->xRead(file, header.data(), header.size(), 0) != SQLITE_OK ||
      file->pMethods->xFileSize(file, &file_size) != SQLITE_OK) {
    return "the card file cannot be read to compare it";
  }
  const std::uint32_t page_size = header_page_size(header.data());
  if (play.page_size != page_size) {
    return "its pages are of " + std::to_string(play.page_size) + " bytes, the card file's of " +
           std::to_string(page_size);
  }
  if (!play.page_one) {
    // Page 1 is never written before it is in the journal, so the file's is
    // as it was when the journal was begun: the size it gives is the
    // journal's.
    const std::uint32_t counted = big_endian(&header[28]);
    const bool counted_valid = big_endian(&header[92]) == big_endian(&header[24]);
    if (play.original_pages == 0 ||
        (counted_valid ? counted != play.original_pages
                       : sqlite3_int64{play.original_pages} * page_size != file_size)) {
      return "it is of a file of " + std::to_string(play.original_pages) +
             " pages, and holds no copy of the card file's first page";
    }
    return "";
  }
  const std::vector<unsigned char>& copy = *play.page_one;
  if (std::memcmp(copy.data(), header.data(), 16) != 0 ||
      std::memcmp(&copy[68], &header[68], 4) != 0 || header_page_size(copy.data()) != page_size) {
    return "its copy of the first page is not the card file's";
  }
  const std::uint32_t copy_counter = big_endian(&copy[24]);
  const std::uint32_t file_counter = big_endian(&header[24]);
  if (file_counter == copy_counter) {
    std::vector<unsigned char> page(page_size);
    if (file->pMethods->xRead(file, page.data(), static_cast<int>(page_size), 0) != SQLITE_OK) {
      return "the card file cannot be read to compare it";
    }
    if (page != copy) return "its copy of the first page is not the card file's";
    return "";
  }
  if (file_counter == copy_counter + 1) return "";
  return "it was left by another copy of the card file (change counter " +
         std::to_string(copy_counter) + ", the card file's " + std::to_string(file_counter) + ")";
}

// The file's shared lock for as long as this lives, when it can be had.
class SharedLock {
 public:
  explicit SharedLock(sqlite3_file* file)
      : file_(file), held_(file->pMethods->xLock(file, SQLITE_LOCK_SHARED) == SQLITE_OK) {}
  ~SharedLock() {
    if (held_) file_->pMethods->xUnlock(file_, SQLITE_LOCK_NONE);
  }
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;
  bool held() const { return held_; }

 private:
  sqlite3_file* file_;
  bool held_;
};

enum class Entry { missing, regular, other };

Entry entry_at(const std::string& name) {
  struct stat info {};
  if (::lstat(name.c_str(), &info) != 0) return errno == ENOENT ? Entry::missing : Entry::other;
  return S_ISREG(info.st_mode) ? Entry::regular : Entry::other;
}

}  // namespace

std::string foreign_companion(sqlite3* db, const std::filesystem::path& shown) {
  const sqlite3_filename main = sqlite3_db_filename(db, "main");
  if (main == nullptr) return "";
  const std::string real = main;
  // The companions by the name the user gave, unless that is a link.
  std::error_code unknown;
  const bool linked = std::filesystem::weakly_canonical(shown, unknown) !=
                      std::filesystem::absolute(shown, unknown).lexically_normal();
  const std::string named = linked ? real : shown.string();
  const auto refused = [&](const char* suffix, const std::string& why) {
    return named + suffix + " does not belong to the card file (" + why + ")";
  };
  // A card file keeps a rollback journal: a write-ahead log beside it would
  // be played into it, and its index opened, by the next read.
  if (entry_at(sqlite3_filename_wal(main)) != Entry::missing) {
    return refused("-wal", "a card file keeps no write-ahead log");
  }
  if (entry_at(real + "-shm") == Entry::other) return refused("-shm", "it is not a regular file");
  const std::string journal = sqlite3_filename_journal(main);
  switch (entry_at(journal)) {
    case Entry::missing:
      return "";
    case Entry::other:
      return refused("-journal", "it is not a regular file");
    case Entry::regular:
      break;
  }
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      file == nullptr || file->pMethods == nullptr) {
    return "";
  }
  // A program at work on the file holds its RESERVED lock, or more: its
  // journal is live, and SQLite will not play it back.
  const SharedLock lock(file);
  if (!lock.held()) return "";
  int reserved = 0;
  if (file->pMethods->xCheckReservedLock(file, &reserved) != SQLITE_OK || reserved != 0) {
    return "";
  }
  const std::string why = judge_journal(journal, real, file);
  return why.empty() ? "" : refused("-journal", why);
}
