/*
 * Decides before the run whether reports can be appended to a path, and answers with a reason or
 * an empty string. The folder is looked at first, because the card file checks need its identity.
 * Those checks come before the trial open, so that open never reaches the card file.
 */
#include "app/printer_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "backups/auto_backup.h"
#include "catalogue/team.h"
#include "store/card_file_diagnosis.h"

namespace {

// Compares device and inode, not spelling, so "./1948B", a hard link and a symbolic link all
// match; false when `other` cannot be looked at.
bool same_file(const struct stat& a, const std::filesystem::path& other) {
  struct stat b {};
  return stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What a report appended to the file would damage, or "".
std::string card_file_problem(const std::string& path, const struct stat* file,
                              const struct stat& folder) {
  const std::string card(kBowmanCardFile);
  if (file != nullptr && same_file(*file, card)) return "it is the card file " + card;
  if (same_file(folder, ".")) {
    // Compared by name, since the file may not exist yet and the first report would make it.
    const std::string name = std::filesystem::path(path).filename().string();
    if (name == card) return "it would be the card file " + card;
    for (const char* beside : {"-journal", "-wal", "-shm"}) {
      if (name == card + beside) return "SQLite would take it for a file of the card file " + card;
    }
  }
  if (same_file(folder, backup_folder_of(card))) {
    return "it is in the folder of the card file's backups, " + backup_folder_of(card).string();
  }
  if (file != nullptr && S_ISREG(file->st_mode) && is_sqlite_database(path)) {
    return "it is an SQLite database";
  }
  return "";
}

}  // namespace

std::string printer_file_problem(const std::string& path) {
  const std::filesystem::path p(path);
  const std::filesystem::path folder = p.has_parent_path() ? p.parent_path() : ".";
  struct stat folder_stat {};
  if (stat(folder.c_str(), &folder_stat) != 0 || !S_ISDIR(folder_stat.st_mode)) {
    return "its folder " + folder.string() + " does not exist";
  }
  struct stat file_stat {};
  const bool exists = stat(path.c_str(), &file_stat) == 0;
  if (std::string problem = card_file_problem(path, exists ? &file_stat : nullptr, folder_stat);
      !problem.empty()) {
    return problem;
  }
  if (!exists) {
    // Making a file needs both write and search rights on the folder, asked for the effective user
    // as a real open would be.
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return "";
    return std::string("it cannot be made in its folder: ") + std::strerror(errno);
  }
  if (S_ISFIFO(file_stat.st_mode)) return "";
  // Without O_CREAT the trial makes no file; O_NONBLOCK keeps it from waiting on a device.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string("it cannot be opened for appending: ") + std::strerror(errno);
  ::close(fd);
  return "";
}
