#pragma once

#include <filesystem>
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

// backup_card_file's steps but the last, for a backup put in place by its
// caller: copy_card_file makes `pending` a copy of the card file beside
// `dest`, read with SQLite's online backup (`report.source` is the card file
// as the copy read it); check_copy checks it as the check command does, in a
// page cache of `cache_kib` (0: a batch command's), and then `report.source`
// is `known`. The pending file owns the copy: one never put in place is
// removed with it.
FileStatus copy_card_file(const std::filesystem::path& cardfile, const std::filesystem::path& dest,
                          PendingFile& pending, CopyReport& report);
FileStatus check_copy(const PendingFile& pending, CopyReport& report, int cache_kib = 0);

// The page cache of a backup's check beside other work, KiB.
inline constexpr int kCheckBesideWorkCacheKiB = 256;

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
