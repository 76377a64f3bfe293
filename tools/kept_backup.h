#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "store/auto_backup.h"
#include "store/sound_mark.h"
#include "tools/invocation.h"

// What the commands that replace or change cards (load --replace, prices,
// restore) do first. `what` is the
// message_start() of the command.

// The option that skips the automatic backup.
inline constexpr const char* kNoBackup = "no-backup";

// Keeps `cardfile` as it is now in its backup folder (store/auto_backup.h) and
// says so on `out` in one line, with the command that puts it back. False when
// the backup cannot be made, which it has said on `err`: the command then
// changes nothing. So also, before any backup is made, when the card file may
// not be written, which the command would then fail on. `spared` is a backup
// that the older ones removed may not include (the one a restore reads). `source`, when given, gets
// the card file as the backup found it sound (BatchStore::found_sound).
bool keep_backup_first(const std::string& cardfile, const std::filesystem::path& spared,
                       const std::string& what, std::ostream& out, std::ostream& err,
                       SoundMark* source = nullptr);

// keep_backup_first in two steps, so that a command may prepare its change
// while the backup's copy is checked (store/auto_backup.h): start_backup_first
// makes the copy, false when it cannot (said on `err`: the command then
// changes nothing); finish_backup_first waits for the check and says and
// answers what keep_backup_first does. A change may be kept only once
// finish_backup_first said true.
struct BackupFirst {
  BackupInProgress progress;
  AutomaticBackup backup;
  bool undone_by_prices = false;  // before a price update: its line names prices --undo
};
bool start_backup_first(const std::string& cardfile, const std::string& what, std::ostream& err,
                        BackupFirst& first);
bool finish_backup_first(const std::string& cardfile, const std::filesystem::path& spared,
                         const std::string& what, std::ostream& out, std::ostream& err,
                         BackupFirst& first, SoundMark* source = nullptr);
