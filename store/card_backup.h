#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "catalogue/file_status.h"
#include "store/card_check.h"
#include "store/sound_mark.h"

class PendingFile;

// What a backup or a restore met. `stage` says which file stopped it: the
// file copied from would not open (its status is the result), it was not
// sound (the problems are in `check`), or the file copied into could not be
// written (`failure` has the system's or SQLite's words; when it is empty,
// the card file would not open and the result says why).
struct CopyReport {
  enum class Stage { done, source, check, destination };
  Stage stage = Stage::done;
  CardFileCheck check;  // of the copy for a backup, of the backup for a restore
  std::string failure;
  // The file copied from, as the copy read it: `known` once the copy is found
  // sound, so that a write that follows at once need not check it again.
  SoundMark source;
  // A restore over a card file that could not be used: where that file was
  // kept, and whether it bore a card file's marks (a damaged card file) or
  // was replaced only because it was forced.
  std::filesystem::path kept_aside;
  bool kept_was_card_file = false;
  // The card file would not open and has no card file's marks: the restore
  // was refused for want of `force`.
  bool refused_foreign = false;
};

// Makes `dest` a copy of the card file, read with SQLite's online backup API:
// a program that is writing the card file is waited for, within the busy
// timeout, and never seen half-way. The copy is made beside `dest`, synced,
// checked as the check command does, and only then renamed to `dest`; an
// existing `dest` is replaced only when `replace`. On failure `dest` is as it
// was.
FileStatus backup_card_file(const std::filesystem::path& cardfile,
                            const std::filesystem::path& dest, bool replace, CopyReport& report);

// The page cache of a backup's check beside other work, KiB.
inline constexpr int kCheckBesideWorkCacheKiB = 256;

// A backup made as backup_card_file makes it, in two steps, so that a command
// may prepare its change of the card file while the copy is checked. start()
// copies every page into a pending file beside `dest` at once (a failure then
// is its result, with the report, and nothing else runs); the check of the
// copy, its sync and its rename run in a thread of their own, and finish()
// waits for them. The card file as the copy read it (`source()`) is known
// after start(), but found sound only once finish() succeeded: a change
// prepared meanwhile may be kept only then. A backup not finished is waited
// for and its pending file removed.
class BackupInProgress {
 public:
  // Puts the checked copy in place, as the file it is to become; `made` is
  // where it went. Runs in the backup's thread.
  using Place = std::function<FileStatus(PendingFile& pending, CopyReport& report,
                                         std::filesystem::path& made)>;

  BackupInProgress();
  ~BackupInProgress();
  BackupInProgress(const BackupInProgress&) = delete;
  BackupInProgress& operator=(const BackupInProgress&) = delete;

  // The check then runs in a small page cache (kCheckBesideWorkCacheKiB), for
  // a command whose own work holds a batch command's cache meanwhile: both
  // within the memory of one.
  void check_beside_work();

  // `place` empty: the copy becomes `dest`, which it replaces only when
  // `replace`.
  FileStatus start(const std::filesystem::path& cardfile, const std::filesystem::path& dest,
                   bool replace, CopyReport& report, Place place = {});
  const SoundMark& source() const;
  // The outcome of the whole backup, as backup_card_file gives it; `made` is
  // the backup's path, empty when none was made.
  FileStatus finish(CopyReport& report, std::filesystem::path& made);

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool beside_work_ = false;
};

// Checks `backup` as the check command does, then writes it whole into the
// card file with SQLite's online backup API, under the card file's lock: a
// journal that a killed program left is rolled back first, and a program that
// has the card file open reads the restored cards next. A missing or empty
// card file is made anew beside and renamed into place. On failure the card
// file is as it was. A card file that cannot be used (cut short, damaged
// pages, switched to WAL, unsound records, a journal that is not its own) is
// not written into: the backup becomes a new file in its place, and the old
// one, with its journal, is kept aside as "NAME.damaged-YYYYMMDDTHHMMSSZ"
// (`report.kept_aside`). A file without a card file's marks is so replaced
// only when `force`. A sound card file whose backup was just made, as
// `backed_up` found it (when that is `known`), is written into only while it
// is still exactly so, checked under the write lock: what another program
// wrote in between would otherwise be kept nowhere.
FileStatus restore_card_file(const std::filesystem::path& backup,
                             const std::filesystem::path& cardfile, CopyReport& report,
                             bool force = false, const SoundMark& backed_up = SoundMark{});
