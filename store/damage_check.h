#pragma once

#include <memory>
#include <string>

#include "store/sound_mark.h"
#include "store/sqlite_handle.h"

// True when `now` is the file that `then` marked, unchanged since: the same
// path, device and inode, size, inode change time and header change counter.
bool unchanged_since(const SoundMark& then, const SoundMark& now);

// The mark of the card file that `db` has open, read under the lock of the
// transaction that `db` holds, a read transaction among them: which file, its
// header's change counter, its time of change. It is not yet `known`: that is
// for whoever then finds the pages read under the same lock sound.
int read_mark(const Database& db, SoundMark& mark);

// The damage check of every write: a damaged card file is never written.
// The whole integrity check runs before the first write of a process into a
// file, and again only when another connection has changed the file since
// (its change counter says so) or anything else has written it (its size or
// its inode's change time says so); in between, each write checks the header and the file's
// size, and SQLite checks every page it reads (cell_size_check).
// The mark is shared by the card files of one process, so each visit of the
// lookup need not check the whole file again.
class DamageCheck {
 public:
  explicit DamageCheck(std::shared_ptr<SoundMark> mark) : mark_(std::move(mark)) {}

  // In a write transaction, before anything is written: SQLITE_OK when the
  // file may be written, SQLITE_CORRUPT when it is damaged (the integrity
  // check's first problem then in `problem`), SQLITE_SCHEMA when another
  // program has given it an older version of our schema since, or the
  // failure of a read.
  int before_write(const Database& db, std::string* problem = nullptr);
  // The transaction that `before_write` allowed has committed.
  void committed();
  // It did not: what the file holds is no longer known.
  void abandoned();

 private:
  std::shared_ptr<SoundMark> mark_;
  SoundMark seen_;  // the file as `before_write` found it
};
