#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "backups/auto_backup.h"
#include "store/sound_mark.h"

// What the commands that replace or change cards (load --replace, prices,
// restore) do first. `what` is the
// message_start() of the command.

// The option that skips the automatic backup.
inline constexpr const char* kNoBackup = "no-backup";

// Keeps `cardfile` as it is now in its backup folder (backups/auto_backup.h) and
// says so on `out` in one line, with the command that puts it back. False when
// the backup cannot be made, which it has said on `err`: the command then
// changes nothing. So also, before any backup is made, when the card file may
// not be written, which the command would then fail on. `spared` is a backup
// that the older ones removed may not include (the one a restore reads). `source`, when given, gets
// the card file as the backup found it sound (BatchStore::found_sound).
bool keep_backup_first(const std::string& cardfile, const std::filesystem::path& spared,
                       const std::string& what, std::ostream& out, std::ostream& err,
                       SoundMark* source = nullptr);

// keep_backup_first in two steps, for a command that learns only from its
// own change whether it changes anything, and keeps a backup only then:
// make() makes the backup's copy and starts its check, in a page cache of
// `check_cache_kib`, and says nothing; true when the copy is made (source()
// is then the card file as the copy read it, for BatchStore::found_sound).
// keep() waits for the check, puts the copy in place and says what
// keep_backup_first says, or what stopped make() or the check, and answers
// as it does. A change may be kept only once keep() said true. It owns the
// backup (AutomaticBackup): one made but not kept is removed.
class BackupFirst {
 public:
  BackupFirst(const std::string& cardfile, const std::string& what);
  bool make(int check_cache_kib = 0);
  bool made() const { return made_; }
  // Waits for the check: true when the copy is sound.
  bool copy_sound() { return made_ && backup_.copy_sound(); }
  const SoundMark& source() const { return backup_.source(); }
  bool keep(const std::filesystem::path& spared, std::ostream& out, std::ostream& err);
  // The backup is before a price update: its lines name prices --undo too.
  void name_prices_undo() { undone_by_prices_ = true; }

 private:
  const std::string cardfile_;
  const std::string what_;
  AutomaticBackup backup_;
  FileStatus status_ = FileStatus::ok();
  std::string refused_;  // the card file may not be written: why
  bool made_ = false;
  bool undone_by_prices_ = false;
};
