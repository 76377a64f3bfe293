#include <filesystem>
#include <string_view>

#include "store/card_backup.h"
#include "store/card_file_diagnosis.h"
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
    "Usage: vurn-cardfile restore [--force] BACKUP CARDFILE\n"
    "Checks BACKUP as the check command does, then writes it whole into CARDFILE\n"
    "through SQLite, under the card file's lock: a journal that a killed program\n"
    "left beside CARDFILE is dealt with first, and a running vurn reads the\n"
    "restored cards next. CARDFILE is changed whole or not at all; a missing one\n"
    "is made. A damaged CARDFILE (cut short, damaged pages, switched to WAL,\n"
    "unsound records, a journal that is not its own) is kept aside, with its\n"
    "journal, under a name that is printed, and the backup takes its place. A\n"
    "CARDFILE that is not a card file at all is refused unless --force is given;\n"
    "it is then kept aside in the same way. Do not copy a backup over a card file\n"
    "with cp: SQLite would play a journal left beside it into the copy.\n";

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
  for (const char* companion : {"-journal", "-wal", "-shm"}) {
    if (dest.ends_with(companion) && dest.size() > std::string_view(companion).size()) {
      err << what << dest << " is the name SQLite gives the " << companion + 1 << " of "
          << dest.substr(0, dest.size() - std::string_view(companion).size())
          << "; give the backup another name" << unchanged;
      return 1;
    }
  }
  if (std::filesystem::exists(there) && !given.has("force")) {
    err << what << dest << " exists (give --force to replace it)" << unchanged;
    return 1;
  }
  CopyReport report;
  const FileStatus done = backup_card_file(cardfile, dest, given.has("force"), report);
  switch (report.stage) {
    case CopyReport::Stage::source:
      err << what << "cannot open: "
          << (done == FileStatus::not_a_card_file() ? refusal_text(cardfile) : describe(done))
          << "\n";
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
  const FileStatus done = restore_card_file(backup_name, cardfile, report, given.has("force"));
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
      if (report.refused_foreign) {
        err << what << cardfile
            << " is not a card file (give --force to replace it; it is kept aside); nothing "
               "changed\n";
      } else if (report.failure.empty()) {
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
  if (!report.kept_aside.empty()) {
    out << (report.kept_was_card_file ? "the damaged card file is kept as "
                                      : "the file that was there is kept as ")
        << report.kept_aside.string() << "\n";
  }
  return 0;
}
