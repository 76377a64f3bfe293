#include "testing/lock_watch.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// SQLite's RESERVED lock is a write lock on the byte after the pending byte.
constexpr std::uint64_t kReservedByte = 0x40000001;

struct Watched {
  std::string card_file;
  std::string journal;
  int writes = 0;
  int unlocked = 0;
};

std::unique_ptr<Watched> watched;
sqlite3_vfs* unix_vfs = nullptr;

using Pwrite64 = ssize_t (*)(int, const void*, size_t, off_t);
Pwrite64 real_pwrite64 = nullptr;
Pwrite64 real_pwrite = nullptr;

// The name a descriptor was opened by.
std::string name_of(int fd) {
  std::array<char, PATH_MAX> name{};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), name.data(), name.size() - 1);
  return n > 0 ? std::string(name.data(), static_cast<std::size_t>(n)) : std::string();
}

// True when /proc/locks shows this process's write lock on the RESERVED byte
// of the file `path`. A line: "1: POSIX  ADVISORY  WRITE 1234 08:01:5678 1073741825 1073741825";
// a waiter's has "->" after its number, and is no lock held.
bool holds_reserved(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  std::ifstream locks("/proc/locks");
  const std::string pid = std::to_string(::getpid());
  // Appended, not "+": GCC 12 warns wrongly of overlap in ":" + a string.
  std::string file = ":";
  file += std::to_string(info.st_ino);
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number;
    std::string kind;
    std::string advisory;
    std::string mode;
    std::string owner;
    std::string device;
    std::string start;
    std::string end;
    fields >> number >> kind >> advisory >> mode >> owner >> device >> start >> end;
    if (kind != "POSIX" || mode != "WRITE" || owner != pid || !device.ends_with(file)) continue;
    const std::uint64_t from = std::stoull(start);
    if (from <= kReservedByte && (end == "EOF" || kReservedByte <= std::stoull(end))) return true;
  }
  return false;
}

void look(int fd) {
  if (watched == nullptr) return;
  const std::string name = name_of(fd);
  if (name != watched->card_file && name != watched->journal) return;
  ++watched->writes;
  if (!holds_reserved(watched->card_file)) ++watched->unlocked;
}

ssize_t watched_pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
  look(fd);
  return real_pwrite64(fd, buffer, count, offset);
}
ssize_t watched_pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  look(fd);
  return real_pwrite(fd, buffer, count, offset);
}

// Puts `watch` in the place of SQLite's system call `name`, when it uses it.
void replace(const char* name, Pwrite64& real, Pwrite64 watch) {
  real = reinterpret_cast<Pwrite64>(unix_vfs->xGetSystemCall(unix_vfs, name));
  if (real != nullptr) {
    EXPECT_EQ(
        unix_vfs->xSetSystemCall(unix_vfs, name, reinterpret_cast<sqlite3_syscall_ptr>(watch)),
        SQLITE_OK);
  }
}

}  // namespace

LockWatch::LockWatch(const std::filesystem::path& card_file) {
  sqlite3_initialize();
  unix_vfs = sqlite3_vfs_find("unix");
  EXPECT_NE(unix_vfs, nullptr) << "no unix VFS to watch";
  EXPECT_EQ(watched, nullptr) << "one lock watch at a time";
  const std::filesystem::path real = std::filesystem::weakly_canonical(card_file);
  watched = std::make_unique<Watched>(Watched{real.string(), real.string() + "-journal"});
  if (unix_vfs == nullptr) return;
  replace("pwrite64", real_pwrite64, watched_pwrite64);
  replace("pwrite", real_pwrite, watched_pwrite);
}

LockWatch::~LockWatch() {
  if (unix_vfs != nullptr) {
    if (real_pwrite64 != nullptr) unix_vfs->xSetSystemCall(unix_vfs, "pwrite64", nullptr);
    if (real_pwrite != nullptr) unix_vfs->xSetSystemCall(unix_vfs, "pwrite", nullptr);
  }
  watched.reset();
}

int LockWatch::writes() const { return watched == nullptr ? 0 : watched->writes; }
int LockWatch::unlocked_writes() const { return watched == nullptr ? 0 : watched->unlocked; }
