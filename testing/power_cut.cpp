// Linked into the tests only: the VFS that records what reaches the disk, and
// the replay of a power cut (testing/power_cut.h).
#include "testing/power_cut.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "testing/power_cut.h"

namespace {

constexpr std::size_t kSector = 512;

enum class Kind { write, truncate, sync, create, remove, rename, folder_sync };

// The card's own folder, as a folder of the names recorded.
constexpr int kCardFolder = -1;

struct Event {
  Kind kind;
  int file;                    // its name's index; of a folder sync, the folder's (or kCardFolder)
  sqlite3_int64 offset = 0;    // of a write; the new size of a truncation
  std::string bytes;           // of a write
  bool folder_synced = false;  // of a deletion
  int to = -1;                 // of a rename: the name it takes
};

// What a name stands for: a file's contents (an inode), in the system and on
// the disk.
struct Contents {
  std::string held;  // the disk plus what is not yet synced
  std::string disk;
};

// A change that the system has made and the disk may or may not hold yet: a
// write or a truncation of a file not synced since, or a name made, removed
// or renamed in a folder not synced since.
struct Unsynced {
  std::size_t event;
  int inode;           // the file it changes, or that the name stands for
  bool entry = false;  // a name's change: made, removed, renamed
};

struct Disk {
  std::vector<Contents> files;
  std::vector<int> held;     // the file each name stands for now, -1 for none
  std::vector<int> on_disk;  // and on the disk
  std::vector<Unsynced> unsynced;
};

void write_into(std::string& file, sqlite3_int64 offset, const std::string& bytes) {
  const auto at = static_cast<std::size_t>(offset);
  if (file.size() < at + bytes.size()) file.resize(at + bytes.size(), '\0');
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
}

std::string read_whole(const std::filesystem::path& path, bool& exists) {
  std::ifstream in(path, std::ios::binary);
  exists = static_cast<bool>(in);
  std::ostringstream all;
  if (exists) all << in.rdbuf();
  return all.str();
}

struct CutFile {
  sqlite3_file base;
  int recorded;  // -1 when the file is not one that is recorded
  sqlite3_file* real;
};

struct Recording {
  // Full paths: the card file's first, then every other name that begins with
  // it (its journal, a new file made beside it, its backup folder and what
  // lies in that), in the order they were met.
  std::vector<std::string> names;
  std::vector<bool> is_folder;
  Disk start;
  std::vector<Event> log;
  bool recording = false;
  std::string folder;  // of the card file

  // The index of a name recorded, added when it is met first; -1 for a name
  // that is not recorded.
  int file_of(const std::string& path, bool folder_name = false) {
    if (!recording || names.empty() || !path.starts_with(names[0])) return -1;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == path) return static_cast<int>(i);
    }
    names.push_back(path);
    is_folder.push_back(folder_name);
    return static_cast<int>(names.size()) - 1;
  }
  // The folder that holds a name: kCardFolder, or a name recorded.
  int folder_of(std::size_t name) const {
    const std::string parent = std::filesystem::path(names[name]).parent_path().string();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (is_folder[i] && names[i] == parent) return static_cast<int>(i);
    }
    return kCardFolder;
  }
  static bool is_sync_point(const Event& e) {
    return e.kind == Kind::sync || e.kind == Kind::folder_sync ||
           (e.kind == Kind::remove && e.folder_synced);
  }
};

Recording* active = nullptr;
sqlite3_vfs* real_vfs = nullptr;

void note(const CutFile& f, Event e) {
  if (f.recorded < 0 || active == nullptr || !active->recording) return;
  e.file = f.recorded;
  active->log.push_back(std::move(e));
}

CutFile& cut(sqlite3_file* file) { return *reinterpret_cast<CutFile*>(file); }
sqlite3_file* real(sqlite3_file* file) { return cut(file).real; }

int cut_close(sqlite3_file* file) { return real(file)->pMethods->xClose(real(file)); }
int cut_read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
}
int cut_write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  const int rc = real(file)->pMethods->xWrite(real(file), buffer, amount, offset);
  if (rc == SQLITE_OK) {
    note(cut(file),
         {Kind::write, 0, offset,
          std::string(static_cast<const char*>(buffer), static_cast<std::size_t>(amount))});
  }
  return rc;
}
int cut_truncate(sqlite3_file* file, sqlite3_int64 size) {
  const int rc = real(file)->pMethods->xTruncate(real(file), size);
  if (rc == SQLITE_OK) note(cut(file), {Kind::truncate, 0, size, {}});
  return rc;
}
int cut_sync(sqlite3_file* file, int flags) {
  const int rc = real(file)->pMethods->xSync(real(file), flags);
  if (rc == SQLITE_OK) note(cut(file), {Kind::sync, 0, 0, {}});
  return rc;
}
int cut_file_size(sqlite3_file* file, sqlite3_int64* size) {
  return real(file)->pMethods->xFileSize(real(file), size);
}
int cut_lock(sqlite3_file* file, int level) {
  return real(file)->pMethods->xLock(real(file), level);
}
int cut_unlock(sqlite3_file* file, int level) {
  return real(file)->pMethods->xUnlock(real(file), level);
}
int cut_check_reserved(sqlite3_file* file, int* out) {
  return real(file)->pMethods->xCheckReservedLock(real(file), out);
}
int cut_file_control(sqlite3_file* file, int op, void* arg) {
  return real(file)->pMethods->xFileControl(real(file), op, arg);
}
int cut_sector_size(sqlite3_file* file) { return real(file)->pMethods->xSectorSize(real(file)); }
int cut_device(sqlite3_file* file) {
  return real(file)->pMethods->xDeviceCharacteristics(real(file));
}

// Version 1: no shared memory, so no WAL, and no memory-mapped writes that
// would pass the recorder by.
const sqlite3_io_methods kCutMethods = {1,
                                        cut_close,
                                        cut_read,
                                        cut_write,
                                        cut_truncate,
                                        cut_sync,
                                        cut_file_size,
                                        cut_lock,
                                        cut_unlock,
                                        cut_check_reserved,
                                        cut_file_control,
                                        cut_sector_size,
                                        cut_device,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};

int vfs_open(sqlite3_vfs* /*vfs*/, const char* name, sqlite3_file* file, int flags,
             int* out_flags) {
  CutFile& f = cut(file);
  f.base.pMethods = nullptr;
  f.real = reinterpret_cast<sqlite3_file*>(&f + 1);
  f.recorded = active == nullptr || name == nullptr ? -1 : active->file_of(name);
  const bool created =
      f.recorded >= 0 && (flags & SQLITE_OPEN_CREATE) != 0 && ::access(name, F_OK) != 0;
  const int rc = real_vfs->xOpen(real_vfs, name, f.real, flags, out_flags);
  if (rc != SQLITE_OK) return rc;
  f.base.pMethods = &kCutMethods;
  if (created) note(f, {Kind::create, 0, 0, {}});
  return SQLITE_OK;
}

int vfs_delete(sqlite3_vfs* /*vfs*/, const char* name, int sync_folder) {
  const int rc = real_vfs->xDelete(real_vfs, name, sync_folder);
  const int recorded = active == nullptr ? -1 : active->file_of(name);
  if (rc == SQLITE_OK && recorded >= 0 && active->recording) {
    active->log.push_back({Kind::remove, recorded, 0, {}, sync_folder != 0});
  }
  return rc;
}
int vfs_access(sqlite3_vfs* /*vfs*/, const char* name, int flags, int* out) {
  return real_vfs->xAccess(real_vfs, name, flags, out);
}
int vfs_full_pathname(sqlite3_vfs* /*vfs*/, const char* name, int size, char* out) {
  return real_vfs->xFullPathname(real_vfs, name, size, out);
}
void* vfs_dl_open(sqlite3_vfs* /*vfs*/, const char* name) {
  return real_vfs->xDlOpen(real_vfs, name);
}
void vfs_dl_error(sqlite3_vfs* /*vfs*/, int size, char* out) {
  real_vfs->xDlError(real_vfs, size, out);
}
void (*vfs_dl_sym(sqlite3_vfs* /*vfs*/, void* handle, const char* symbol))() {
  return real_vfs->xDlSym(real_vfs, handle, symbol);
}
void vfs_dl_close(sqlite3_vfs* /*vfs*/, void* handle) { real_vfs->xDlClose(real_vfs, handle); }
int vfs_randomness(sqlite3_vfs* /*vfs*/, int size, char* out) {
  return real_vfs->xRandomness(real_vfs, size, out);
}
int vfs_sleep(sqlite3_vfs* /*vfs*/, int microseconds) {
  return real_vfs->xSleep(real_vfs, microseconds);
}
int vfs_current_time(sqlite3_vfs* /*vfs*/, double* out) {
  return real_vfs->xCurrentTime(real_vfs, out);
}
int vfs_last_error(sqlite3_vfs* /*vfs*/, int size, char* out) {
  return real_vfs->xGetLastError(real_vfs, size, out);
}
int vfs_current_time_int64(sqlite3_vfs* /*vfs*/, sqlite3_int64* out) {
  return real_vfs->xCurrentTimeInt64(real_vfs, out);
}

sqlite3_vfs& power_cut_vfs() {
  static sqlite3_vfs vfs = [] {
    sqlite3_initialize();
    real_vfs = sqlite3_vfs_find(nullptr);
    sqlite3_vfs v{};
    v.iVersion = 2;
    v.szOsFile = static_cast<int>(sizeof(CutFile)) + real_vfs->szOsFile;
    v.mxPathname = real_vfs->mxPathname;
    v.zName = "vurn-power-cut";
    v.xOpen = vfs_open;
    v.xDelete = vfs_delete;
    v.xAccess = vfs_access;
    v.xFullPathname = vfs_full_pathname;
    v.xDlOpen = vfs_dl_open;
    v.xDlError = vfs_dl_error;
    v.xDlSym = vfs_dl_sym;
    v.xDlClose = vfs_dl_close;
    v.xRandomness = vfs_randomness;
    v.xSleep = vfs_sleep;
    v.xCurrentTime = vfs_current_time;
    v.xGetLastError = vfs_last_error;
    v.xCurrentTimeInt64 = vfs_current_time_int64;
    return v;
  }();
  static const bool registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
  EXPECT_TRUE(registered) << "the power-cut VFS cannot be registered";
  return vfs;
}

}  // namespace

struct PowerCutRecorder::Impl : Recording {
  sqlite3_vfs* previous_default = nullptr;  // the default VFS before the recorder's
};

namespace {

// The system calls of a new file put in place (backups/pending_file.cpp) pass
// the VFS by: its sync, its rename over the card file's name and the sync of
// the folder are recorded here, at the calls themselves. The test program's
// own definitions of them take the place of the C library's, which they call.
template <typename Call>
Call real_call(const char* name) {
  return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

std::string canonical_name(const std::string& path) {
  std::error_code unknown;
  const std::filesystem::path full = std::filesystem::weakly_canonical(path, unknown);
  return unknown ? path : full.string();
}

void note_sync_of(int fd) {
  if (active == nullptr || !active->recording) return;
  std::array<char, 4096> target{};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), target.data(), target.size() - 1);
  if (n <= 0) return;
  const std::string path(target.data(), static_cast<std::size_t>(n));
  if (path == active->folder) {
    active->log.push_back({Kind::folder_sync, kCardFolder, 0, {}, false, -1});
  } else if (const int file = active->file_of(path); file >= 0) {
    const bool folder = active->is_folder[static_cast<std::size_t>(file)];
    active->log.push_back({folder ? Kind::folder_sync : Kind::sync, file, 0, {}, false, -1});
  }
}

void note_rename(const char* from, const char* to) {
  if (active == nullptr || !active->recording) return;
  const int old_name = active->file_of(canonical_name(from));
  const int new_name = active->file_of(canonical_name(to));
  if (old_name >= 0 && new_name >= 0) {
    active->log.push_back({Kind::rename, old_name, 0, {}, false, new_name});
  }
}

void note_new_folder(const char* path) {
  if (active == nullptr || !active->recording) return;
  if (const int folder = active->file_of(canonical_name(path), true); folder >= 0) {
    active->log.push_back({Kind::create, folder, 0, {}, false, -1});
  }
}

}  // namespace

extern "C" int mkdir(const char* path, mode_t mode) noexcept {
  static const auto call = real_call<int (*)(const char*, mode_t)>("mkdir");
  const int rc = call(path, mode);
  if (rc == 0) note_new_folder(path);
  return rc;
}

extern "C" int fsync(int fd) {
  static const auto call = real_call<int (*)(int)>("fsync");
  const int rc = call(fd);
  if (rc == 0) note_sync_of(fd);
  return rc;
}

extern "C" int rename(const char* from, const char* to) noexcept {
  static const auto call = real_call<int (*)(const char*, const char*)>("rename");
  // The target's name is known only while it exists, so it is noted first.
  const std::string old_name = from;
  const int rc = call(from, to);
  if (rc == 0) note_rename(old_name.c_str(), to);
  return rc;
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned int flags) noexcept {
  static const auto call =
      real_call<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  const int rc = call(from_dir, from, to_dir, to, flags);
  if (rc == 0 && from_dir == AT_FDCWD && to_dir == AT_FDCWD) note_rename(from, to);
  return rc;
}

namespace {

// What a cut finds: the disk as the last syncs left it, beside the changes
// made since, each of which may have reached it or not.
class Replay {
 public:
  Replay(const Recording& r, Disk start) : r_(r), d_(std::move(start)) {
    d_.held.resize(r.names.size(), -1);
    d_.on_disk.resize(r.names.size(), -1);
  }
  void run(const Event& e, std::size_t at);
  Disk& disk() { return d_; }
  // The change `u` reaches the disk; a write that is `torn` only partly.
  void reach(const Unsynced& u, bool torn);

 private:
  int inode_of(std::size_t name, std::size_t at);
  void sync_folder(int folder);
  void forget(const std::function<bool(const Unsynced&)>& synced) {
    std::erase_if(d_.unsynced, synced);
  }

  const Recording& r_;
  Disk d_;
};

int Replay::inode_of(std::size_t name, std::size_t at) {
  int& held = d_.held[name];
  if (held < 0) {  // written through a handle opened before: a file made outside SQLite
    d_.files.push_back({});
    held = static_cast<int>(d_.files.size()) - 1;
    d_.unsynced.push_back({at, held, true});  // its name is on the disk once its folder is synced
  }
  return held;
}

// The folder is synced: each of its names stands on the disk for what it
// stands for in the system.
void Replay::sync_folder(int folder) {
  for (std::size_t name = 0; name < r_.names.size(); ++name) {
    if (r_.folder_of(name) == folder) d_.on_disk[name] = d_.held[name];
  }
  forget([&](const Unsynced& u) {
    const Event& e = r_.log[u.event];
    return u.entry &&
           r_.folder_of(static_cast<std::size_t>(e.kind == Kind::rename ? e.to : e.file)) == folder;
  });
}

void Replay::run(const Event& e, std::size_t at) {
  const auto name = static_cast<std::size_t>(e.file);
  switch (e.kind) {
    case Kind::write:
    case Kind::truncate: {
      const int inode = inode_of(name, at);
      std::string& held = d_.files[static_cast<std::size_t>(inode)].held;
      if (e.kind == Kind::write) {
        write_into(held, e.offset, e.bytes);
      } else {
        held.resize(static_cast<std::size_t>(e.offset), '\0');
      }
      d_.unsynced.push_back({at, inode});
      break;
    }
    case Kind::sync: {
      const int inode = d_.held[name];
      if (inode < 0) break;
      Contents& c = d_.files[static_cast<std::size_t>(inode)];
      c.disk = c.held;
      bool new_name = false;
      forget([&](const Unsynced& u) {
        new_name = new_name || (u.entry && u.inode == inode);
        return !u.entry && u.inode == inode;
      });
      // The unix VFS syncs the folder at the first sync of a journal it made.
      if (new_name && r_.names[name].ends_with("-journal")) sync_folder(r_.folder_of(name));
      break;
    }
    case Kind::create:
      d_.files.push_back({});
      d_.held[name] = static_cast<int>(d_.files.size()) - 1;
      d_.unsynced.push_back({at, d_.held[name], true});
      break;
    case Kind::remove:
      d_.unsynced.push_back({at, d_.held[name], true});
      d_.held[name] = -1;
      if (e.folder_synced) sync_folder(r_.folder_of(name));
      break;
    case Kind::rename:
      d_.unsynced.push_back({at, d_.held[name], true});
      d_.held[static_cast<std::size_t>(e.to)] = d_.held[name];
      d_.held[name] = -1;
      break;
    case Kind::folder_sync:
      sync_folder(e.file);
      break;
  }
}

// A write that the power cut stopped: the second half of its part in its last
// sector keeps the bytes that were there before it.
void write_torn(std::string& disk, const Event& e) {
  const std::string before = disk;
  write_into(disk, e.offset, e.bytes);
  const auto start = static_cast<std::size_t>(e.offset);
  const std::size_t end = start + e.bytes.size();
  const std::size_t in_sector = std::max(start, (end - 1) / kSector * kSector);
  const std::size_t keep_from = in_sector + (end - in_sector + 1) / 2;
  if (keep_from >= before.size()) {
    disk.resize(std::max(keep_from, before.size()));  // an append that did not reach its end
  } else {
    std::copy(before.begin() + static_cast<std::ptrdiff_t>(keep_from),
              before.begin() + static_cast<std::ptrdiff_t>(std::min(end, before.size())),
              disk.begin() + static_cast<std::ptrdiff_t>(keep_from));
    if (end > before.size()) disk.resize(before.size());
  }
}

void Replay::reach(const Unsynced& u, bool torn) {
  const Event& e = r_.log[u.event];
  const auto name = static_cast<std::size_t>(e.file);
  if (!u.entry) {
    std::string& disk = d_.files[static_cast<std::size_t>(u.inode)].disk;
    if (e.kind == Kind::truncate) {
      disk.resize(static_cast<std::size_t>(e.offset), '\0');
    } else if (torn) {
      write_torn(disk, e);
    } else {
      write_into(disk, e.offset, e.bytes);
    }
  } else if (e.kind == Kind::remove) {
    d_.on_disk[name] = -1;
  } else if (e.kind == Kind::rename) {  // both names, or neither
    d_.on_disk[static_cast<std::size_t>(e.to)] = u.inode;
    if (d_.on_disk[name] == u.inode) d_.on_disk[name] = -1;
  } else {  // a name made
    d_.on_disk[name] = u.inode;
  }
}

// The index of the first event of sync point `cut` (or the end of the log).
std::size_t end_of_cut(const std::vector<Event>& log, std::size_t cut) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (Recording::is_sync_point(log[i]) && ++seen > cut) return i;
  }
  return log.size();
}

Replay replay_until(const Recording& r, std::size_t cut) {
  Replay replay(r, r.start);
  const std::size_t end = end_of_cut(r.log, cut);
  for (std::size_t i = 0; i < end; ++i) replay.run(r.log[i], i);
  return replay;
}

}  // namespace

std::vector<bool> PowerCutRecorder::unsynced(std::size_t cut) const {
  Replay replay = replay_until(*impl_, cut);
  std::vector<bool> writes;
  for (const Unsynced& u : replay.disk().unsynced) {
    writes.push_back(!u.entry && impl_->log[u.event].kind == Kind::write);
  }
  return writes;
}

void PowerCutRecorder::replay(std::size_t cut, const std::vector<bool>& reached, std::size_t torn,
                              const std::filesystem::path& folder, const std::string& name) const {
  Replay replay = replay_until(*impl_, cut);
  Disk& d = replay.disk();
  const std::vector<Unsynced> unsynced = d.unsynced;
  for (std::size_t i = 0; i < unsynced.size(); ++i) {
    const bool is_torn = i + 1 == torn;
    if (is_torn || (i < reached.size() && reached[i])) replay.reach(unsynced[i], is_torn);
  }
  const Recording& r = *impl_;
  for (std::size_t i = 0; i < r.names.size(); ++i) {
    const std::filesystem::path path = folder / (name + r.names[i].substr(r.names[0].size()));
    // A name whose folder is not on the disk is not there either.
    bool there = d.on_disk[i] >= 0;
    for (int f = r.folder_of(i); there && f != kCardFolder;
         f = r.folder_of(static_cast<std::size_t>(f))) {
      there = d.on_disk[static_cast<std::size_t>(f)] >= 0;
    }
    if (r.is_folder[i]) {
      if (there) std::filesystem::create_directories(path);
      continue;
    }
    std::filesystem::remove(path);
    if (!there) continue;
    std::filesystem::create_directories(path.parent_path());
    const std::string& bytes = d.files[static_cast<std::size_t>(d.on_disk[i])].disk;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out) << "cannot write " << path;
  }
}

PowerCutRecorder::PowerCutRecorder() : impl_(std::make_unique<Impl>()) {
  sqlite3_vfs& vfs = power_cut_vfs();
  impl_->previous_default = sqlite3_vfs_find(nullptr);
  EXPECT_EQ(sqlite3_vfs_register(&vfs, 1), SQLITE_OK) << "the power-cut VFS cannot be the default";
  EXPECT_EQ(sqlite3_vfs_find(nullptr), &vfs);
}

PowerCutRecorder::~PowerCutRecorder() {
  if (active == impl_.get()) active = nullptr;
  if (impl_->previous_default != nullptr) sqlite3_vfs_register(impl_->previous_default, 1);
}

namespace {

// What the disk holds at the start: every file or folder whose name begins
// with the card file's, synced.
void take_start(Recording& r) {
  std::error_code error;
  std::vector<std::filesystem::path> found;
  for (std::filesystem::recursive_directory_iterator entry(r.folder, error), end;
       !error && entry != end; entry.increment(error)) {
    if (entry->path().string().starts_with(r.names[0])) found.push_back(entry->path());
  }
  found.emplace_back(r.names[0]);
  std::sort(found.begin(), found.end());  // a folder before what it holds
  for (const std::filesystem::path& path : found) {
    const bool folder = std::filesystem::is_directory(path, error);
    const auto name = static_cast<std::size_t>(r.file_of(path.string(), folder));
    bool exists = false;
    const std::string bytes = folder ? std::string() : read_whole(path, exists);
    r.start.held.resize(r.names.size(), -1);
    r.start.on_disk.resize(r.names.size(), -1);
    if (!exists && !folder) continue;
    r.start.files.push_back({bytes, bytes});
    r.start.held[name] = r.start.on_disk[name] = static_cast<int>(r.start.files.size()) - 1;
  }
}

}  // namespace

void PowerCutRecorder::start(const std::filesystem::path& card_file) {
  const std::filesystem::path full = std::filesystem::absolute(card_file);
  std::vector<char> canonical(static_cast<std::size_t>(real_vfs->mxPathname) + 1);
  EXPECT_EQ(real_vfs->xFullPathname(real_vfs, full.c_str(), static_cast<int>(canonical.size()),
                                    canonical.data()),
            SQLITE_OK)
      << full;
  const std::string name = canonical.data();
  impl_->names = {name};
  impl_->is_folder = {false};
  impl_->folder = std::filesystem::path(name).parent_path().string();
  impl_->log.clear();
  impl_->start = Disk();
  impl_->recording = true;
  take_start(*impl_);
  active = impl_.get();
}

void PowerCutRecorder::stop() {
  impl_->recording = false;
  if (active == impl_.get()) active = nullptr;
}

std::size_t PowerCutRecorder::sync_points() const {
  return static_cast<std::size_t>(
      std::count_if(impl_->log.begin(), impl_->log.end(), Recording::is_sync_point));
}

std::string PowerCutRecorder::events() const {
  const Recording& r = *impl_;
  // Each name as it stands beside the card file: "1948B-journal".
  const auto shown = [&](int file) {
    if (file == kCardFolder) return std::string("the folder");
    const std::string& full = r.names[static_cast<std::size_t>(file)];
    return std::filesystem::path(r.names[0]).filename().string() + full.substr(r.names[0].size());
  };
  std::ostringstream out;
  std::size_t point = 0;
  for (const Event& e : r.log) {
    out << shown(e.file) << ": ";
    switch (e.kind) {
      case Kind::write:
        out << "write " << e.bytes.size() << " bytes at " << e.offset;
        break;
      case Kind::truncate:
        out << "truncate to " << e.offset;
        break;
      case Kind::sync:
        out << "sync (sync point " << ++point << ")";
        break;
      case Kind::create:
        out << "create";
        break;
      case Kind::remove:
        out << "delete";
        if (e.folder_synced) out << ", folder synced (sync point " << ++point << ")";
        break;
      case Kind::rename:
        out << "renamed to " << shown(e.to);
        break;
      case Kind::folder_sync:
        out << "folder synced (sync point " << ++point << ")";
        break;
    }
    out << "\n";
  }
  return out.str();
}
