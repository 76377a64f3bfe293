#include <filesystem>
#include <string_view>

#include "backups/auto_backup.h"
#include "backups/backup_first.h"
#include "backups/card_backup.h"
#include "store/card_changes.h"
#include "store/card_check.h"
#include "store/card_file_diagnosis.h"
#include "tools/card_pass.h"
#include "tools/commands.h"
#include "tools/dry_run_changes.h"
#include "tools/messages.h"
#include "tools/restore_history.h"

extern const char kBackupUsage[] =
    "Usage: vurn-cardfile backup [--force] CARDFILE DEST\n"
    "Copies CARDFILE to DEST through SQLite, safely while vurn runs: an update in\n"
    "progress is waited for, for a few seconds. The copy is written beside DEST,\n"
    "synced to disk, checked as the check command does, and only then renamed to\n"
    "DEST. A DEST that exists is refused unless --force is given, and DEST may\n"
    "not be CARDFILE, nor a device or a pipe. On any failure DEST is left as it\n"
    "was.\n"
    "A DEST that is a folder gets the backup under the name of the card file and\n"
    "the time (UTC), such as 1948B.2026-12-23T21-50-07Z, never over a file there;\n"
    "a second one in the same second ends in -2. So are named the backups kept\n"
    "in CARDFILE.backups before a command replaces or changes the cards.\n";

extern const char kRestoreUsage[] =
    "Usage: vurn-cardfile restore [--force] [--dry-run] [--no-backup] BACKUP CARDFILE\n"
    "Checks BACKUP as the check command does, then writes it whole into CARDFILE\n"
    "through SQLite, under the card file's lock: a journal that a killed program\n"
    "left beside CARDFILE is dealt with first, and a running vurn reads the\n"
    "restored cards next. CARDFILE is changed whole or not at all; a missing one\n"
    "is made. A sound CARDFILE is first kept as it was in the folder\n"
    "CARDFILE.backups beside it (see the backup command); --no-backup keeps none.\n"
    "A damaged CARDFILE (cut short, damaged pages, switched to WAL, unsound\n"
    "records, a journal that is not its own) is kept aside, with its journal,\n"
    "under a name that is printed, and the backup takes its place. A CARDFILE\n"
    "that is not a card file at all is refused unless --force is given; it is\n"
    "then kept aside in the same way (a device or a pipe never is). --dry-run\n"
    "shows the cards that would be added, removed and changed, the copies and\n"
    "the value before and after, and changes nothing. Do not copy a backup over\n"
    "a card file with cp: SQLite would play a journal left beside it into the\n"
    "copy.\n";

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
  const bool into_folder = std::filesystem::is_directory(there);
  if (!into_folder && !dest.empty() && dest.back() == '/') {
    err << what << dest << " is not a folder; nothing changed\n";
    return 1;
  }
  if (!into_folder && same_file(cardfile, dest)) {
    err << what << dest << " is the card file itself" << unchanged;
    return 1;
  }
  if (const std::string of = companion_of(dest); !into_folder && !of.empty()) {
    err << what << dest << " is the name SQLite gives " << of << "; give the backup another name"
        << unchanged;
    return 1;
  }
  // --force replaces a file, never a device or a pipe that a name leads to.
  if (!into_folder && std::filesystem::exists(there) && !std::filesystem::is_regular_file(there)) {
    err << what << dest << " is not a regular file" << unchanged;
    return 1;
  }
  if (!into_folder && std::filesystem::exists(there) && !given.has("force")) {
    err << what << dest << " exists (give --force to replace it)" << unchanged;
    return 1;
  }
  CopyReport report;
  std::filesystem::path made = dest;
  const FileStatus done = into_folder
                              ? backup_into_folder(cardfile, dest, report, made)
                              : backup_card_file(cardfile, dest, given.has("force"), report);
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
  out << "backed up " << counts_text(report.check) << " into " << made.string() << "\n";
  return 0;
}

namespace {

// The backup a restore reads must be a sound card file: false when it is not,
// which it has said on `err`. `check` is what the check of it found.
bool backup_is_sound(const std::string& backup_name, const std::string& what, FileStatus opened,
                     const CardFileCheck& check, std::ostream& err) {
  if (opened.is_failure()) {
    err << what << backup_name << ": " << describe_version(opened, check.newer_version)
        << "; nothing changed\n";
    return false;
  }
  if (check.sound()) return true;
  for (const std::string& p : check.problems) err << what << backup_name << ", " << p << "\n";
  err << what << backup_name << " is not sound; nothing changed\n";
  return false;
}

// True when `cardfile` is there and holds something: a restore over it changes it.
bool is_there(const std::string& cardfile) {
  std::error_code unknown;
  const std::filesystem::file_status there = std::filesystem::status(cardfile, unknown);
  return there.type() != std::filesystem::file_type::not_found &&
         !(std::filesystem::is_regular_file(there) &&
           std::filesystem::file_size(cardfile, unknown) == 0 && !unknown);
}

// What the restore would change, read from both files; neither is written. A
// card file that the restore would keep aside is named, with the reason.
int restore_dry_run(const std::string& backup_name, const std::string& cardfile, bool force,
                    const std::string& what, std::ostream& out, std::ostream& err) {
  CardFileCheck check;
  const FileStatus opened = check_card_file(backup_name, check);
  if (!backup_is_sound(backup_name, what, opened, check, err)) return 1;
  std::vector<CardRecord> cards;
  {
    BatchStore from;
    if (!open_card_file(from, backup_name, StoreMode::read_only, what, err)) return 1;
    const FileStatus read = from.for_each(RecordOrder::write, [&](const StoredRecord& record) {
      cards.push_back(CardRecord::from_bytes(record.bytes));  // found sound by the check
      return true;
    });
    if (read.is_failure()) {
      err << what << "cannot read " << backup_name << ": " << from.error_message()
          << "; nothing changed\n";
      return 1;
    }
  }
  CardChanges changes = all_added(cards);
  std::string aside;  // why the card file would be kept aside; "" when it would not
  if (is_there(cardfile)) {
    BatchStore reader;
    const FileStatus now = reader.open(cardfile, StoreMode::read_only);
    const bool unusable =
        now == FileStatus::not_a_card_file() || now == FileStatus::permanent_error();
    if (now.is_failure() && !unusable) {
      err << what << "cannot open: " << describe_open(now, reader) << "; nothing changed\n";
      return 1;
    }
    CardFileCheck found;
    if (unusable) {
      aside = describe_open(now, reader);
    } else if (check_card_file(cardfile, found).is_failure() || !found.sound()) {
      aside = "it is not sound";
    }
    if (!aside.empty() && !force && !has_card_file_marks(cardfile)) {
      err << what << cardfile
          << " is not a card file (give --force to replace it; it is kept aside); nothing "
             "changed\n";
      return 1;
    }
    if (!unusable && count_changes(reader, cards, changes).is_failure()) {
      err << what << "cannot read: " << reader.error_message() << "; nothing changed\n";
      return 1;
    }
  }
  if (!aside.empty()) {
    out << "would keep " << cardfile << " aside (" << aside
        << ") and put the backup in its place\n";
  }
  print_changes(changes, out);
  out << "would restore " << counts_text(check) << " from " << backup_name << " into " << cardfile
      << "; nothing changed (dry run)\n";
  return 0;
}

// Before a restore over a sound card file: the backup to restore is sound, and
// the card file as it is goes into its backup folder; `kept` gets the card
// file as that backup found it. A card file that is not sound is left to the
// restore itself; a backup that is not sound is refused by it, and then no
// backup of the card file is kept.
bool keep_before_restore(const std::string& backup_name, const std::string& cardfile,
                         const std::string& what, std::ostream& out, std::ostream& err,
                         SoundMark& kept) {
  CardFileCheck check;
  if (check_card_file(backup_name, check).is_failure() || !check.sound()) return true;
  if (check_card_file(cardfile, check).is_failure() || !check.sound()) return true;
  return keep_backup_first(cardfile, backup_name, what, out, err, &kept);
}

}  // namespace

int restore_command(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& backup_name = given.operands[0];
  const std::string& cardfile = given.operands[1];
  const std::string what = message_start("restore", cardfile);
  if (same_file(backup_name, cardfile)) {
    err << what << backup_name << " is the card file itself; nothing changed\n";
    return 1;
  }
  // A device or a pipe is never replaced, not even with --force (as root,
  // the system's own).
  std::error_code unknown;
  const std::filesystem::file_status there = std::filesystem::status(cardfile, unknown);
  if (std::filesystem::exists(there) && !std::filesystem::is_regular_file(there) &&
      !std::filesystem::is_directory(there)) {
    err << what << cardfile << " is not a regular file; nothing changed\n";
    return 1;
  }
  // A new card file never takes the name of another one's companion, which
  // that one's next open would play back into it, or delete.
  if (const std::string of = companion_of(cardfile); !of.empty() && !is_there(cardfile)) {
    err << what << cardfile << " is the name SQLite gives " << of
        << "; give the card file another name; nothing changed\n";
    return 1;
  }
  const bool force = given.has("force");
  if (given.has("dry-run")) return restore_dry_run(backup_name, cardfile, force, what, out, err);
  // The card file as its automatic backup found it: the restore writes into
  // it only while it is still so, or another program's change in between
  // would be in neither.
  SoundMark kept;
  if (!given.has(kNoBackup) && is_there(cardfile) &&
      !keep_before_restore(backup_name, cardfile, what, out, err, kept)) {
    return 1;
  }
  WholesaleBefore before;
  count_before_restore(cardfile, before);
  CopyReport report;
  const FileStatus done = restore_card_file(backup_name, cardfile, report, force, kept);
  switch (report.stage) {
    case CopyReport::Stage::source:
      backup_is_sound(backup_name, what, done, report.check, err);
      return 1;
    case CopyReport::Stage::check:
      backup_is_sound(backup_name, what, FileStatus::ok(), report.check, err);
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
  return record_restore(backup_name, cardfile, before, what, err);
}
