#pragma once

#include <cstdint>
#include <string>

// What a process last knew of a card file it found sound: which file (its
// path, device and inode), the change counter that its header carries after
// this process's last commit, and the file's size and inode change time then
// (st_ctim, which no program can set back, unlike the time of modification).
// SQLite adds one to that counter with every transaction that changes the
// file, whichever connection makes it, so a counter that differs says another
// connection has written the file since; a size or time that differs says
// something else has.
// It holds no SQLite, so that a header that only carries a mark (the
// backups', the tool's) does not reach sqlite3.h.
struct SoundMark {
  std::string path;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t changed_ns = 0;  // the inode's change time
  std::uint32_t counter = 0;
  bool known = false;
};
