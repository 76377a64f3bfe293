#include "backups/card_backup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "backups/pending_file.h"
#include "backups/stale_pending.h"
#include "store/card_database.h"
#include "store/card_file_diagnosis.h"
#include "store/damage_check.h"
#include "store/page_copy.h"

namespace {

// Copies the pages of the open card file `from` into `pending`, a new file
// made beside `dest`, and lets `from` go.
FileStatus copy_into_pending(Database& from, const std::filesystem::path& dest,
                             PendingFile& pending, CopyReport& report) {
  if (!pending.create(dest, report.failure)) {
    report.stage = CopyReport::Stage::destination;
    return FileStatus::cannot_create();
  }
  if (const FileStatus made =
          copy_into_new_file(from, pending.path(), report.source, report.failure);
      made.is_failure()) {
    report.stage = CopyReport::Stage::destination;
    return made;
  }
  from.reset();
  return FileStatus::ok();
}

// Copies the open card file `from` into a new file that becomes `dest` once
// it is synced and sound.
FileStatus copy_to_new_file(Database& from, const std::filesystem::path& dest, bool replace,
                            CopyReport& report) {
  PendingFile pending;
  if (FileStatus s = copy_into_pending(from, dest, pending, report); s.is_failure()) return s;
  if (FileStatus s = check_copy(pending, report); s.is_failure()) return s;
  if (!pending.put_in_place(dest, replace, report.failure)) {
    report.stage = CopyReport::Stage::destination;
    report.source.known = false;
    return FileStatus::permanent_error();
  }
  return FileStatus::ok();
}

// True when the card file, which opens, holds only sound records and passes
// SQLite's integrity check.
bool is_sound(const std::filesystem::path& cardfile) {
  CardFileCheck check;
  return !check_card_file(cardfile, check).is_failure() && check.sound();
}

// Makes the backup `from` a new card file in the place of one that cannot be
// used, which is kept aside with its companions: a link to it under the new
// name first, then the journal and the log moved beside that, then the new
// file renamed over the old name. A kill between leaves both names.
FileStatus replace_keeping_aside(Database& from, const std::filesystem::path& cardfile,
                                 CopyReport& report) {
  const std::filesystem::path aside = aside_name(cardfile, ".damaged-");
  if (::link(cardfile.c_str(), aside.c_str()) != 0) {
    report.stage = CopyReport::Stage::destination;
    report.failure =
        "cannot keep the file aside as " + aside.string() + ": " + std::strerror(errno);
    return FileStatus::permanent_error();
  }
  std::vector<std::string> moved;  // the companions moved aside
  // On a failure, the card file is left as it was, with its companions.
  const auto undo = [&] {
    for (const std::string& companion : moved) {
      std::rename((aside.string() + companion).c_str(), (cardfile.string() + companion).c_str());
    }
    ::unlink(aside.c_str());
  };
  for (const char* companion : {"-journal", "-wal", "-shm"}) {
    const std::string there = cardfile.string() + companion;
    struct stat info {};
    if (::lstat(there.c_str(), &info) != 0) continue;
    if (std::rename(there.c_str(), (aside.string() + companion).c_str()) != 0) {
      report.stage = CopyReport::Stage::destination;
      report.failure = "cannot move " + there + " aside: " + std::strerror(errno);
      undo();
      return FileStatus::permanent_error();
    }
    moved.emplace_back(companion);
  }
  const FileStatus made = copy_to_new_file(from, cardfile, true, report);
  if (made.is_failure()) {
    undo();
  } else {
    report.kept_aside = aside;
  }
  return made;
}

// Opens the card file to be copied, read only, with a fresh report; a
// failure is the source's.
FileStatus open_source(const std::filesystem::path& cardfile, Database& source,
                       CopyReport& report) {
  report = CopyReport();
  int version = 0;
  const FileStatus s =
      open_card_database(cardfile, kBusyTimeoutMs, OpenMode::read_only, source, version);
  if (s.is_failure()) report.stage = CopyReport::Stage::source;
  return s;
}

}  // namespace

FileStatus backup_card_file(const std::filesystem::path& cardfile,
                            const std::filesystem::path& dest, bool replace, CopyReport& report) {
  Database source;
  if (const FileStatus s = open_source(cardfile, source, report); s.is_failure()) return s;
  return copy_to_new_file(source, dest, replace, report);
}

FileStatus copy_card_file(const std::filesystem::path& cardfile, const std::filesystem::path& dest,
                          PendingFile& pending, CopyReport& report) {
  Database source;
  if (const FileStatus s = open_source(cardfile, source, report); s.is_failure()) return s;
  return copy_into_pending(source, dest, pending, report);
}

FileStatus check_copy(const PendingFile& pending, CopyReport& report, int cache_kib) {
  CardFileCheck& check = report.check;
  if (const FileStatus s = check_card_file(pending.path(), check, cache_kib); s.is_failure()) {
    check.problems.push_back("the copy does not open as a card file (file status " + s.text() +
                             ")");
  }
  if (!check.sound()) {
    report.stage = CopyReport::Stage::check;
    return FileStatus::damaged_record();
  }
  report.source.known = !report.source.path.empty();
  return FileStatus::ok();
}

FileStatus restore_card_file(const std::filesystem::path& backup,
                             const std::filesystem::path& cardfile, CopyReport& report, bool force,
                             const SoundMark& backed_up) {
  report = CopyReport();
  if (const FileStatus s = check_card_file(backup, report.check); s.is_failure()) {
    report.stage = CopyReport::Stage::source;
    return s;
  }
  if (!report.check.sound()) {
    report.stage = CopyReport::Stage::check;
    return FileStatus::damaged_record();
  }
  Database from;
  int version = 0;
  if (const FileStatus s =
          open_card_database(backup, kBusyTimeoutMs, OpenMode::read_only, from, version);
      s.is_failure()) {
    report.stage = CopyReport::Stage::source;
    return s;
  }
  struct stat info {};
  const bool exists = ::stat(cardfile.c_str(), &info) == 0;
  if (!exists || (S_ISREG(info.st_mode) && info.st_size == 0)) {
    return copy_to_new_file(from, cardfile, exists, report);
  }
  // Opening the card file rolls back a journal that a killed program left,
  // before a page of the backup is written. A file of an older version is
  // opened as it is, not upgraded: every page of it is replaced, and an
  // upgrade would be a change of its own after its backup was made.
  Database to;
  const FileStatus opened =
      open_card_database(cardfile, kBusyTimeoutMs, OpenMode::existing_only, to, version);
  const bool unusable = opened == FileStatus::not_a_card_file() ||
                        opened == FileStatus::permanent_error() ||
                        (!opened.is_failure() && !is_sound(cardfile));
  if (unusable) {
    to.reset();
    report.kept_was_card_file = has_card_file_marks(cardfile);
    if (!report.kept_was_card_file && !force) {
      report.stage = CopyReport::Stage::destination;
      report.refused_foreign = true;
      return opened.is_failure() ? opened : FileStatus::not_a_card_file();
    }
    // A damaged card file that a link leads to is kept aside and replaced
    // beside it, as a sound one is written through the link, so that the
    // link leads to the restored cards. Anything else that is there (a
    // device, a pipe, another file) is never replaced through a link: the
    // link itself is kept aside.
    std::error_code unresolved;
    std::filesystem::path target = cardfile;
    if (report.kept_was_card_file && std::filesystem::is_symlink(cardfile, unresolved)) {
      target = std::filesystem::canonical(cardfile, unresolved);
      if (unresolved) target = cardfile;
    }
    return replace_keeping_aside(from, target, report);
  }
  if (opened.is_failure()) {
    report.stage = CopyReport::Stage::destination;
    return opened;
  }
  if (const FileStatus s = copy_pages(from, to, report.failure, backed_up); s.is_failure()) {
    report.stage = CopyReport::Stage::destination;
    return s;
  }
  return FileStatus::ok();
}
