#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

// A power cut, simulated, as SQLite tests itself. A SQLite VFS over the
// default one passes every call through, so the card file and its journal are
// written as always, and records what reached each of them: every write,
// truncation and sync, the journal's creation and its deletion.
//
// The model of the disk it replays:
// - What a file holds is on the disk once the file is synced; an unsynced
//   write or truncation may be lost.
// - A file's entry in the folder (its creation or its deletion) is on the disk
//   once the folder is synced: by a deletion that asks for it (SQLite's
//   synchronous EXTRA), or by the first sync of a journal just created (the
//   unix VFS syncs the folder then). A deleted journal whose deletion was not
//   synced comes back after the cut, with what was synced of it.
// - A sync point is a sync of the card file or the journal, or a synced
//   deletion. A cut after sync point k keeps exactly what was on the disk
//   then. A torn cut after sync point k, in the middle of a write before the
//   next sync point (any of them), lets everything written before it reach
//   the disk in order, that write only partly (the second half of its part
//   in its last 512-byte sector keeps the old bytes), and nothing after it.
// - A rename is on the disk once the folder is synced.
//
// While a recorder lives, its VFS is SQLite's default, so a card file is
// opened through it just as the programs open theirs; the default before it
// is the default again when the recorder goes. One recorder at a time; tests
// only.
class PowerCutRecorder {
 public:
  PowerCutRecorder();
  ~PowerCutRecorder();
  PowerCutRecorder(const PowerCutRecorder&) = delete;
  PowerCutRecorder& operator=(const PowerCutRecorder&) = delete;

  // Records from now on what goes to `card_file` and its journal, and to a
  // new file made beside it to take its place (NAME.new-PID, store/
  // pending_file.h) and that one's journal: SQLite's writes, truncations and
  // syncs through the VFS, and the new file's own sync, its rename and the
  // sync of the folder, at the system calls. What the files hold on disk now
  // counts as synced.
  void start(const std::filesystem::path& card_file);
  void stop();

  // The sync points recorded; the cuts are 0 (before the first) to this.
  std::size_t sync_points() const;
  // The writes between sync point `cut` and the next: a torn cut may tear
  // any of them.
  std::size_t writes_after(std::size_t cut) const;

  // Writes into `folder`, as `name`, `name`-journal and the new file and its
  // journal (those that the disk holds), what the disk holds after a power
  // cut right after sync point `cut`; with `torn` from 1, during the torn-th
  // write after it: the writes before it reach the disk, it partly, and
  // nothing after it.
  void replay(std::size_t cut, std::size_t torn, const std::filesystem::path& folder,
              const std::string& name) const;

  // What was recorded, one event a line: for a test's message.
  std::string events() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
