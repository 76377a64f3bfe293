#pragma once

#include <filesystem>

// Watches every write that SQLite makes into a card file and into its
// journal, at the system calls of SQLite's unix VFS: each must be made while
// this process holds the card file's RESERVED lock (a write lock on its byte),
// as it does from the first write of a transaction to its end. A lock that a
// close() of another descriptor of the file dropped behind SQLite's back
// (POSIX drops all of a process's locks on the file then) shows here, in
// /proc/locks, while SQLite goes on writing as if it held it.
//
// One watch at a time; the system calls are SQLite's own again when it goes.
// Tests only.
class LockWatch {
 public:
  explicit LockWatch(const std::filesystem::path& card_file);
  ~LockWatch();
  LockWatch(const LockWatch&) = delete;
  LockWatch& operator=(const LockWatch&) = delete;

  // The writes seen into the card file or its journal since the watch began,
  // and those of them made without the lock.
  int writes() const;
  int unlocked_writes() const;
};
