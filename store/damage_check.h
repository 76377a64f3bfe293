#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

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

class CheckAhead;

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
  explicit DamageCheck(std::shared_ptr<SoundMark> mark);
  ~DamageCheck();
  DamageCheck(const DamageCheck&) = delete;
  DamageCheck& operator=(const DamageCheck&) = delete;

  // A write is coming to the card file at `path`: the whole check begins
  // now, beside the program (CheckAhead), and the first before_write takes
  // its result when the file is still as the check found it.
  void check_ahead(const std::string& path);
  // No write is coming: a check under way stops and is forgotten.
  void drop_ahead();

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
  // The whole check, through a connection of its own.
  int check_whole(std::string* problem);

  std::shared_ptr<SoundMark> mark_;
  SoundMark seen_;  // the file as `before_write` found it
  std::unique_ptr<CheckAhead> ahead_;
};

// The whole check of a card file, run in a thread of its own through a
// connection of its own, under that connection's read lock, while the
// program waits for its user. What it found holds for a write only while the
// file is exactly as the check found it (`Found::mark`): the write compares
// the mark it reads under its own lock. The thread is joined in one place,
// wait(), which the destructor calls after asking the check to stop.
class CheckAhead {
 public:
  struct Found {
    bool checked = false;    // the check ran to its end; else nothing is known
    int result = SQLITE_OK;  // SQLITE_OK, or the damage SQLite found
    std::string problem;     // the check's first problem
    SoundMark mark;          // the file the check read
  };
  // Starts the check of the file at `path`, unless it is the file that
  // `known` marks, unchanged since.
  CheckAhead(const std::string& path, const SoundMark& known);
  ~CheckAhead();
  CheckAhead(const CheckAhead&) = delete;
  CheckAhead& operator=(const CheckAhead&) = delete;

  // Waits for the check to end; what it found.
  const Found& wait();

 private:
  void run(const SoundMark& known);

  Database db_;  // opened before the thread starts, closed after it is joined
  std::atomic<bool> stop_{false};
  Found found_;
  std::thread thread_;  // the last member: it starts when the rest is made
};
