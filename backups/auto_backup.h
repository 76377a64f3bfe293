#pragma once

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "backups/card_backup.h"
#include "backups/pending_file.h"
#include "catalogue/file_status.h"

// Backups named by the card file and the UTC second they were made in,
// "1948B.2026-12-23T21-50-07Z", so that the names of different seconds sort by
// time and hold no colon; a later backup of the same second is
// "1948B.2026-12-23T21-50-07Z-2", and so on. Their true order is that of
// backup_stamp, which reads that number as a number: as text, "-10" sorts
// before "-2". The automatic backups of a card file, made before a command
// replaces or changes its cards, lie in the folder beside it named after it,
// "1948B.backups", which keeps the newest ten of them.
inline constexpr std::size_t kAutomaticBackupsKept = 10;

// The folder of the automatic backups of `cardfile`: "1948B.backups" beside it.
std::filesystem::path backup_folder_of(const std::filesystem::path& cardfile);

// The name of the `nth` backup (from 1) of the card file `card_name` in the
// UTC second `at`.
std::string backup_name(std::string_view card_name, std::time_t at, int nth);

// Where a name stands among the backups of `card_name`: its second, as the
// name spells it, and its place in that second. `nth` is 0 when the name is
// not exactly a backup's name.
struct BackupStamp {
  std::string second;
  int nth = 0;
  auto operator<=>(const BackupStamp&) const = default;
};
BackupStamp backup_stamp(std::string_view card_name, std::string_view file_name);

// Backs `cardfile` up as backup_card_file does into the folder `folder`, which
// is there, under the name of the present second that follows the last one
// there: never over a file, also when another backup takes a name at the same
// moment.
// `made` is the backup's path, empty when none was made.
FileStatus backup_into_folder(const std::filesystem::path& cardfile,
                              const std::filesystem::path& folder, CopyReport& report,
                              std::filesystem::path& made);

// Removes from the backup folder of `cardfile` its automatic backups but the
// newest `keep`, and never a file in `spared` (the backup just made, one a
// restore reads). Only what this program made goes, and only it counts
// towards `keep`: a regular file named exactly as a backup, of a second not
// after the present one, that opens as a card file (by its header and
// schema). A file of another name, of a time to come, that is not a card
// file (or is damaged), a link or a folder is the user's and stays. The
// removed ones are in `removed`. False, with the file and the system's
// reason in `failure`, when one cannot go.
bool remove_older_backups(const std::filesystem::path& cardfile, std::size_t keep,
                          const std::vector<std::filesystem::path>& spared,
                          std::vector<std::filesystem::path>& removed, std::string& failure);

// The automatic backup made before a command replaces or changes the cards,
// in two steps, so that a command may learn from its own change whether it
// changes anything before the backup is kept: make() makes the folder when
// it is missing and a copy of the card file in it, at once, and starts the
// copy's check (backup_card_file's) in a thread of its own, in a page cache
// of `check_cache_kib` (0: a batch command's); keep() waits for the check,
// gives the copy the name of the present second that follows the last one
// there, and removes the older automatic backups but the newest
// kAutomaticBackupsKept, and never `spared` (the backup that a restore is
// about to read, say). A change of the card file may be kept only once
// keep() succeeded. The status of a failed copy is backup_card_file's; a
// folder that cannot be made or used, or an older backup that cannot go, is
// a failure too. It is the one owner of the backup and of its thread:
// keep(), copy_sound() and the destructor are the only places that wait for
// the check, and a backup never kept is removed, with the folder when it was
// made for it, so that a refused command leaves no trace.
class AutomaticBackup {
 public:
  enum class Stage { done, folder, copy, older };

  AutomaticBackup();
  ~AutomaticBackup();
  AutomaticBackup(const AutomaticBackup&) = delete;
  AutomaticBackup& operator=(const AutomaticBackup&) = delete;

  FileStatus make(const std::filesystem::path& cardfile, int check_cache_kib = 0);
  FileStatus keep(const std::filesystem::path& spared);
  // Waits for the check: true when the copy that make() made is sound.
  bool copy_sound();
  // The card file as make() copied it, taken as sound (`known`) before the
  // check says so: a change prepared meanwhile may be kept only once keep()
  // succeeded.
  const SoundMark& source() const { return source_; }

  Stage stage = Stage::done;
  CopyReport copy;
  std::filesystem::path made;                  // the backup, once it is kept
  std::vector<std::filesystem::path> removed;  // older automatic backups removed
  std::string failure;  // why the folder cannot be used, or an older backup cannot go

 private:
  FileStatus wait_for_check();
  void remove_unkept_folder();

  std::filesystem::path cardfile_;
  std::unique_ptr<PendingFile> pending_;
  SoundMark source_;
  std::thread check_;                      // the copy's check, from make() to its wait
  FileStatus checked_ = FileStatus::ok();  // what the check found
  std::time_t at_ = 0;                     // the second of its name
  int nth_ = 1;                            // its place in that second
  bool made_folder_ = false;
};

// make() and keep() at once.
FileStatus keep_automatic_backup(const std::filesystem::path& cardfile,
                                 const std::filesystem::path& spared, AutomaticBackup& backup);
