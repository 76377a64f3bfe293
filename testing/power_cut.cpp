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

// The files recorded: the card file, its journal, and the new file made
// beside it (NAME.new-PID) and that one's journal.
constexpr std::size_t kFiles = 4;

struct Event {
  Kind kind;
  int file;                    // its index in the files recorded
  sqlite3_int64 offset = 0;    // of a write; the new size of a truncation
  std::string bytes;           // of a write
  bool folder_synced = false;  // of a deletion
  int to = -1;                 // of a rename: the name it takes
};

// What a name of the folder stands for: a file's contents (an inode), in
// the system and on the disk. A name's entry on the disk changes when the
// folder is synced; a file's contents when the file is.
struct Contents {
  std::string held;  // the disk plus what is not yet synced
  std::string disk;
};
struct Disk {
  std::vector<Contents> files;
  std::array<int, kFiles> held{-1, -1, -1, -1};     // the file each name stands for now
  std::array<int, kFiles> on_disk{-1, -1, -1, -1};  // and on the disk
  std::array<bool, kFiles> entry_unsynced{};        // made or renamed since the last folder sync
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
  std::array<std::string, kFiles> names;  // full paths
  Disk start;
  std::vector<Event> log;
  bool recording = false;
  std::string folder;  // of the card file

  int file_of(const char* path) const {
    if (!recording || path == nullptr) return -1;
    for (std::size_t i = 0; i < kFiles; ++i) {
      if (names[i] == path) return static_cast<int>(i);
    }
    return -1;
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
  f.recorded = active == nullptr ? -1 : active->file_of(name);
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
  if (rc == SQLITE_OK && recorded >= 0) {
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

// The system calls of a new file put in place (store/pending_file.cpp) pass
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
    active->log.push_back({Kind::folder_sync, 0, 0, {}, false, -1});
  } else if (const int file = active->file_of(path.c_str()); file >= 0) {
    active->log.push_back({Kind::sync, file, 0, {}, false, -1});
  }
}

void note_rename(const char* from, const char* to) {
  if (active == nullptr || !active->recording) return;
  const int old_name = active->file_of(canonical_name(from).c_str());
  const int new_name = active->file_of(canonical_name(to).c_str());
  if (old_name >= 0 && new_name >= 0) {
    active->log.push_back({Kind::rename, old_name, 0, {}, false, new_name});
  }
}

}  // namespace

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

// The folder is synced: every name on the disk stands for what it stands
// for in the system.
void sync_folder(Disk& d) {
  d.on_disk = d.held;
  d.entry_unsynced = {};
}

Contents& contents_of(Disk& d, int file) {
  int& held = d.held[static_cast<std::size_t>(file)];
  if (held < 0) {  // written through a handle opened before: a new file
    d.files.push_back({});
    held = static_cast<int>(d.files.size()) - 1;
  }
  return d.files[static_cast<std::size_t>(held)];
}

void replay_event(Disk& d, const Event& e) {
  const auto name = static_cast<std::size_t>(e.file);
  switch (e.kind) {
    case Kind::write:
      write_into(contents_of(d, e.file).held, e.offset, e.bytes);
      break;
    case Kind::truncate:
      contents_of(d, e.file).held.resize(static_cast<std::size_t>(e.offset), '\0');
      break;
    case Kind::create:
      d.files.push_back({});
      d.held[name] = static_cast<int>(d.files.size()) - 1;
      d.entry_unsynced[name] = true;
      break;
    case Kind::sync: {
      Contents& c = contents_of(d, e.file);
      c.disk = c.held;
      // The unix VFS syncs the folder at the first sync of a new journal.
      if (d.entry_unsynced[name] && e.file % 2 == 1) sync_folder(d);
      break;
    }
    case Kind::remove:
      d.held[name] = -1;
      if (e.folder_synced) sync_folder(d);
      break;
    case Kind::rename:
      d.held[static_cast<std::size_t>(e.to)] = d.held[name];
      d.held[name] = -1;
      d.entry_unsynced[static_cast<std::size_t>(e.to)] = true;
      break;
    case Kind::folder_sync:
      sync_folder(d);
      break;
  }
}

// A write that the power cut stopped: the second half of its part in its last
// sector keeps the bytes that were there before it.
void replay_torn(Disk& d, const Event& e) {
  const std::string before = contents_of(d, e.file).held;
  replay_event(d, e);
  std::string& held = contents_of(d, e.file).held;
  const auto start = static_cast<std::size_t>(e.offset);
  const std::size_t end = start + e.bytes.size();
  const std::size_t in_sector = std::max(start, (end - 1) / kSector * kSector);
  const std::size_t keep_from = in_sector + (end - in_sector + 1) / 2;
  if (keep_from >= before.size()) {
    held.resize(std::max(keep_from, before.size()));  // an append that did not reach its end
  } else {
    std::copy(before.begin() + static_cast<std::ptrdiff_t>(keep_from),
              before.begin() + static_cast<std::ptrdiff_t>(std::min(end, before.size())),
              held.begin() + static_cast<std::ptrdiff_t>(keep_from));
    if (end > before.size()) held.resize(before.size());
  }
}

}  // namespace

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

void PowerCutRecorder::start(const std::filesystem::path& card_file) {
  const std::filesystem::path full = std::filesystem::absolute(card_file);
  std::vector<char> canonical(static_cast<std::size_t>(real_vfs->mxPathname) + 1);
  EXPECT_EQ(real_vfs->xFullPathname(real_vfs, full.c_str(), static_cast<int>(canonical.size()),
                                    canonical.data()),
            SQLITE_OK)
      << full;
  const std::string name = canonical.data();
  const std::string pending = name + ".new-" + std::to_string(::getpid());
  impl_->names = {name, name + "-journal", pending, pending + "-journal"};
  impl_->folder = std::filesystem::path(name).parent_path().string();
  impl_->log.clear();
  impl_->start = Disk();
  for (std::size_t i = 0; i < kFiles; ++i) {
    bool exists = false;
    const std::string bytes = read_whole(impl_->names[i], exists);
    if (!exists) continue;
    impl_->start.files.push_back({bytes, bytes});
    impl_->start.held[i] = impl_->start.on_disk[i] =
        static_cast<int>(impl_->start.files.size()) - 1;
  }
  impl_->recording = true;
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

namespace {

// The index of the first event after sync point `cut`, and of the next sync
// point (or the end).
std::pair<std::size_t, std::size_t> between(const std::vector<Event>& log, std::size_t cut) {
  std::size_t next = 0;
  for (std::size_t seen = 0; seen < cut && next < log.size(); ++next) {
    if (Recording::is_sync_point(log[next])) ++seen;
  }
  std::size_t end = next;
  while (end < log.size() && !Recording::is_sync_point(log[end])) ++end;
  return {next, end};
}

}  // namespace

std::size_t PowerCutRecorder::writes_after(std::size_t cut) const {
  const auto [next, end] = between(impl_->log, cut);
  return static_cast<std::size_t>(
      std::count_if(impl_->log.begin() + static_cast<std::ptrdiff_t>(next),
                    impl_->log.begin() + static_cast<std::ptrdiff_t>(end),
                    [](const Event& e) { return e.kind == Kind::write; }));
}

void PowerCutRecorder::replay(std::size_t cut, std::size_t torn,
                              const std::filesystem::path& folder, const std::string& name) const {
  Disk d = impl_->start;
  const auto [next, end] = between(impl_->log, cut);
  for (std::size_t i = 0; i < next; ++i) replay_event(d, impl_->log[i]);
  if (torn > 0) {
    // Everything before the torn write reaches the disk, in order; the torn
    // write only partly, and nothing after it.
    std::size_t writes = 0;
    for (std::size_t i = next; i < end; ++i) {
      const Event& e = impl_->log[i];
      if (e.kind == Kind::write && ++writes == torn) {
        replay_torn(d, e);
        break;
      }
      replay_event(d, e);
    }
    for (Contents& c : d.files) c.disk = c.held;
    sync_folder(d);
  }
  const std::array<std::string, kFiles> suffixes{"", "-journal",
                                                 ".new-" + std::to_string(::getpid()),
                                                 ".new-" + std::to_string(::getpid()) + "-journal"};
  for (std::size_t i = 0; i < kFiles; ++i) {
    const std::filesystem::path path = folder / (name + suffixes[i]);
    std::filesystem::remove(path);
    if (d.on_disk[i] < 0) continue;
    const std::string& bytes = d.files[static_cast<std::size_t>(d.on_disk[i])].disk;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out) << "cannot write " << path;
  }
}

std::string PowerCutRecorder::events() const {
  static constexpr const char* kNames[] = {"card file", "journal", "new file",
                                           "new file's journal"};
  std::ostringstream out;
  std::size_t point = 0;
  for (const Event& e : impl_->log) {
    out << kNames[e.file] << ": ";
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
        out << "renamed to the " << kNames[e.to] << "'s name";
        break;
      case Kind::folder_sync:
        out << "the folder synced (sync point " << ++point << ")";
        break;
    }
    out << "\n";
  }
  return out.str();
}
