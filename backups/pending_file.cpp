#include "backups/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string reason(int error) { return std::strerror(error); }

// Syncs a file or a folder to disk. A file system that cannot sync a folder
// says EINVAL, and then there is nothing more to do.
bool sync_path(const std::filesystem::path& path, int flags, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) {
    error = reason(errno);
    return false;
  }
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  const int sync_error = errno;
  const bool closed = ::close(fd) == 0;
  if (!synced || !closed) error = reason(synced ? errno : sync_error);
  return synced && closed;
}

}  // namespace

PendingFile::~PendingFile() {
  if (path_.empty()) return;
  ::unlink(path_.c_str());
  ::unlink((path_.string() + "-journal").c_str());
}

bool PendingFile::create(const std::filesystem::path& destination, std::string& error) {
  destination_ = destination;
  const std::string stem = destination.string() + ".new-" + std::to_string(::getpid());
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string name = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      error = reason(errno);
      return false;
    }
    path_ = name;
    if (::close(fd) != 0) {
      error = reason(errno);
      return false;
    }
    return true;
  }
  error = reason(EEXIST);
  return false;
}

bool PendingFile::put_in_place(bool replace, std::string& error) {
  return put_in_place(destination_, replace, error);
}

bool PendingFile::put_in_place(const std::filesystem::path& destination, bool replace,
                               std::string& error) {
  destination_ = destination;
  // SQLite would take a journal or a log beside the name for the new file's
  // own, and play it into the file at its first read.
  for (const char* companion : {"-journal", "-wal", "-shm"}) {
    const std::string there = destination_.string() + companion;
    struct stat info {};
    if (::lstat(there.c_str(), &info) == 0) {
      error = there + " is beside it, left by another file; move it out of the folder";
      return false;
    }
  }
  if (!sync_path(path_, 0, error)) return false;
  int renamed = replace ? std::rename(path_.c_str(), destination_.c_str())
                        : ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, destination_.c_str(),
                                      RENAME_NOREPLACE);
  if (renamed != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the no-replace rename: a hard link refuses an
    // existing name just as well.
    renamed = ::link(path_.c_str(), destination_.c_str());
    if (renamed == 0) ::unlink(path_.c_str());
  }
  if (renamed != 0) {
    error = reason(errno);
    return false;
  }
  path_.clear();
  std::filesystem::path folder = destination_.parent_path();
  if (folder.empty()) folder = ".";
  return sync_path(folder, O_DIRECTORY, error);
}
