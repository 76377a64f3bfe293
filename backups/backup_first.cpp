#include "backups/backup_first.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "backups/auto_backup.h"
#include "shell/command_line.h"
#include "store/card_check.h"

namespace {

constexpr const char* kWithout = " (give --no-backup to go on without one); nothing changed\n";

// Says how the automatic backup `backup` went, whose status is `kept`; true
// when it was kept. A backup before a price update names its undo as well.
bool say_backup(const std::string& cardfile, const std::string& what, std::ostream& out,
                std::ostream& err, const AutomaticBackup& backup, const FileStatus& kept,
                bool undone_by_prices = false) {
  const std::string folder = backup_folder_of(cardfile).string();
  switch (backup.stage) {
    case AutomaticBackup::Stage::folder:
      err << what << "cannot keep a backup: " << backup.failure << kWithout;
      return false;
    case AutomaticBackup::Stage::copy:
      switch (backup.copy.stage) {
        case CopyReport::Stage::source:
          err << what << "cannot open: " << describe(kept) << "; nothing changed\n";
          return false;
        case CopyReport::Stage::check:
          for (const std::string& p : backup.copy.check.problems) err << what << p << "\n";
          // Without a backup a damaged record can be written over; a damaged
          // file takes no write at all.
          if (backup.copy.check.damaged_file) {
            err << what
                << "the card file is damaged, so no backup can be kept and nothing can be "
                   "written into it (restore a backup over it); nothing changed\n";
          } else {
            err << what << "the card file is not sound, so no backup can be kept" << kWithout;
          }
          return false;
        default:
          err << what << "cannot keep a backup in " << folder << ": "
              << (backup.copy.failure.empty() ? describe(kept) : backup.copy.failure) << kWithout;
          return false;
      }
    case AutomaticBackup::Stage::older:
      err << what << "kept a backup in " << backup.made.string() << ", but " << backup.failure
          << kWithout;
      return false;
    case AutomaticBackup::Stage::done:
      break;
  }
  // A name that begins with a dash follows "--", so that the command is not
  // taken for an option when it is typed as printed.
  const std::string made = backup.made.string();
  const bool dash = made.starts_with('-') || cardfile.starts_with('-');
  out << "kept the card file as it was in " << made << "; to put it back: vurn-cardfile restore "
      << (dash ? "-- " : "") << shell_word(made) << " " << shell_word(cardfile) << "\n";
  for (const std::filesystem::path& old : backup.removed) {
    out << "removed the older automatic backup " << old.string() << "\n";
  }
  out << "(a restore takes back the counts changed since as well";
  if (undone_by_prices) {
    out << "; to put back only this update's prices: vurn-cardfile prices --undo "
        << (cardfile.starts_with('-') ? "-- " : "") << shell_word(cardfile);
  }
  out << ")\n";
  return true;
}

}  // namespace

BackupFirst::BackupFirst(const std::string& cardfile, const std::string& what)
    : cardfile_(cardfile), what_(what) {}

bool BackupFirst::make(int check_cache_kib) {
  // The command could not change a card file that may not be written: it is
  // refused before a backup is made that nothing would need.
  if (::faccessat(AT_FDCWD, cardfile_.c_str(), W_OK, AT_EACCESS) != 0) {
    if (errno != ENOENT) {
      refused_ = what_ + "cannot write: " + std::strerror(errno) + "; nothing changed\n";
      return false;
    }
  } else {
    // Nor can it change one whose folder takes no new file: the write's
    // journal is made there (beside the file that a link leads to).
    std::error_code unresolved;
    std::filesystem::path there = std::filesystem::canonical(cardfile_, unresolved).parent_path();
    if (unresolved) there = std::filesystem::path(cardfile_).parent_path();
    if (there.empty()) there = ".";
    if (::faccessat(AT_FDCWD, there.c_str(), W_OK, AT_EACCESS) != 0) {
      refused_ = what_ + "cannot write: " + there.string() + ": " + std::strerror(errno) +
                 "; nothing changed\n";
      return false;
    }
  }
  status_ = backup_.make(cardfile_, check_cache_kib);
  made_ = !status_.is_failure();
  return made_;
}

bool BackupFirst::keep(const std::filesystem::path& spared, std::ostream& out, std::ostream& err) {
  if (!refused_.empty()) {
    err << refused_;
    return false;
  }
  if (made_) status_ = backup_.keep(spared);
  made_ = false;
  return say_backup(cardfile_, what_, out, err, backup_, status_, undone_by_prices_);
}

bool keep_backup_first(const std::string& cardfile, const std::filesystem::path& spared,
                       const std::string& what, std::ostream& out, std::ostream& err,
                       SoundMark* source) {
  BackupFirst first(cardfile, what);
  first.make();
  if (!first.keep(spared, out, err)) return false;
  if (source != nullptr) *source = first.source();
  return true;
}
