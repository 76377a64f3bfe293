#include <filesystem>

#include "store/card_backup.h"
#include "tools/commands.h"
#include "tools/messages.h"

extern const char kBackupUsage[] =
    "Usage: vurn-cardfile backup [--force] CARDFILE DEST\n"
    "Copies CARDFILE to DEST through SQLite, safely while vurn runs: an update in\n"
    "progress is waited for, for a few seconds. The copy is written beside DEST,\n"
    "synced to disk, checked as the check command does, and only then renamed to\n"
    "DEST. A DEST that exists is refused unless --force is given, and DEST may\n"
    "not be CARDFILE. On any failure DEST is left as it was.\n";

extern const char kRestoreUsage[] =
    "Usage: vurn-cardfile restore BACKUP CARDFILE\n"
    "Checks BACKUP as the check command does, then writes it whole into CARDFILE\n"
    "through SQLite, under the card file's lock: a journal that a killed program\n"
    "left beside CARDFILE is dealt with first, and a running vurn reads the\n"
    "restored cards next. CARDFILE is changed whole or not at all; a missing one\n"
    "is made. Do not copy a backup over a card file with cp: SQLite would play a\n"
    "journal left beside it into the copy.\n";

namespace {

// True when both names are one file that is there.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code not_there;
  return std::filesystem::equivalent(a, b, not_there);
}

}  // namespace

int backup_command(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& cardfile = given.operands[0];
  const std::string& dest = given.operands[1];
  const std::string what = message_start("backup", cardfile);
  const std::string unchanged = "; " + dest + " unchanged\n";
  std::error_code unknown;
  const std::filesystem::file_status there = std::filesystem::status(dest, unknown);
  if (std::filesystem::is_directory(there)) {
    err << what << dest << " is a folder; give the name of the backup file"
        << "\n";
    return 1;
  }
  if (same_file(cardfile, dest)) {
    err << what << dest << " is the card file itself" << unchanged;
    return 1;
  }
  if (std::filesystem::exists(there) && !given.has("force")) {
    err << what << dest << " exists (give --force to replace it)" << unchanged;
    return 1;
  }
  CopyReport report;
  const FileStatus done = backup_card_file(cardfile, dest, given.has("force"), report);
  switch (report.stage) {
    case CopyReport::Stage::source:
      err << what << "cannot open: " << describe(done) << "\n";
      return 1;
    case CopyReport::Stage::check:
      for (const std::string& p : report.check.problems) err << what << p << "\n";
      err << what << "the card file is not sound, so no backup is made" << unchanged;
      return 1;
    case CopyReport::Stage::destination:
      err << what << "cannot write " << dest << ": "
          << (report.failure.empty() ? describe(done) : report.failure) << unchanged;
      return 1;
    case CopyReport::Stage::done:
      break;
  }
  out << "backed up " << counts_text(report.check) << " into " << dest << "\n";
  return 0;
}

int restore_command(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& backup_name = given.operands[0];
  const std::string& cardfile = given.operands[1];
  const std::string what = message_start("restore", cardfile);
  if (same_file(backup_name, cardfile)) {
    err << what << backup_name << " is the card file itself; nothing changed\n";
    return 1;
  }
  CopyReport report;
  const FileStatus done = restore_card_file(backup_name, cardfile, report);
  switch (report.stage) {
    case CopyReport::Stage::source:
      err << what << backup_name << ": " << describe_version(done, report.check.newer_version)
          << "; nothing changed\n";
      return 1;
    case CopyReport::Stage::check:
      for (const std::string& p : report.check.problems) {
        err << what << backup_name << ", " << p << "\n";
      }
      err << what << backup_name << " is not sound; nothing changed\n";
      return 1;
    case CopyReport::Stage::destination:
      if (report.failure.empty()) {
        err << what << "cannot open: " << describe(done) << "; nothing changed\n";
      } else {
        err << what << "cannot write: " << report.failure << "; nothing changed\n";
      }
      return 1;
    case CopyReport::Stage::done:
      break;
  }
  out << "restored " << counts_text(report.check) << " from " << backup_name << " into " << cardfile
      << "\n";
  return 0;
}
