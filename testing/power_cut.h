#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A power cut, simulated, as SQLite tests itself. A SQLite VFS over the
// default one passes every call through, so the card file and its journal are
// written as always, and records what reached each of them: every write,
// truncation and sync, the journal's creation and its deletion.
//
// The model of the disk it replays, a disk that keeps its promises and no
// more:
// - What a file holds is on the disk once the file is synced. Before that,
//   each write or truncation since its last sync may have reached the disk
//   or not, any of them, in any order.
// - A name's entry in its folder (made, removed, or renamed, which is both
//   names or neither) is on the disk once the folder is synced: by a sync of
//   the folder, a deletion that asks for it (SQLite's synchronous EXTRA), or
//   the first sync of a journal just made (the unix VFS syncs the folder
//   then). Before that it may have reached the disk or not, like a write. A
//   deleted journal whose deletion was not synced may come back after the
//   cut, with what was synced of it; a file renamed may stand under its new
//   name before its contents are on the disk.
// - A sync point is a sync of a file or a folder, or a synced deletion. A cut
//   before sync point k+1 finds what sync point k left on the disk, and of
//   the changes made since, those that the test says reached it; one write
//   among them may be torn: the second half of its part in its last 512-byte
//   sector keeps the old bytes.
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

  // Records from now on what goes to `card_file` and to every file or folder
  // whose name begins with its name: its journal, a new file made beside it
  // to take its place (NAME.new-PID, backups/pending_file.h) and that one's
  // journal, its backup folder (NAME.backups) and the backups made in it.
  // SQLite's writes, truncations and syncs through the VFS, and a file's own
  // sync, a rename, a new folder and the sync of a folder at the system
  // calls. What the disk holds of them now counts as synced.
  void start(const std::filesystem::path& card_file);
  void stop();

  // The sync points recorded; the cuts are 0 (before the first) to this.
  std::size_t sync_points() const;
  // The changes that a cut before sync point `cut` + 1 finds made and not yet
  // synced, in the order they were made: each true when it is a write, which
  // may be torn.
  std::vector<bool> unsynced(std::size_t cut) const;

  // Writes into `folder`, under `name` and the names that begin with it, what
  // the disk holds after a power cut before sync point `cut` + 1 when of the
  // changes unsynced(cut) those that `reached` says reached the disk, and with
  // `torn` from 1 the torn-th of them, a write, only partly.
  void replay(std::size_t cut, const std::vector<bool>& reached, std::size_t torn,
              const std::filesystem::path& folder, const std::string& name) const;

  // What was recorded, one event a line: for a test's message.
  std::string events() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
