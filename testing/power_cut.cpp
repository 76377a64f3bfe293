// Linked into the tests only: the VFS that records what reaches the disk, and
// the replay of a power cut (testing/power_cut.h).
#include "testing/power_cut.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

constexpr std::size_t kSector = 512;

enum class Kind { write, truncate, sync, create, remove };

struct Event {
  Kind kind;
  int file;                    // 0 the card file, 1 its journal
  sqlite3_int64 offset = 0;    // of a write; the new size of a truncation
  std::string bytes;           // of a write
  bool folder_synced = false;  // of a deletion
};

// A file as the replay sees it: what the disk holds, and what the system
// holds (the disk plus what is not yet synced).
struct FileState {
  bool on_disk = false;
  std::string disk;
  bool exists = false;
  std::string held;
  bool entry_unsynced = false;  // created, and the folder not synced since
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
  std::array<std::string, 2> names;  // the full paths of the card file and journal
  std::array<FileState, 2> start;
  std::vector<Event> log;
  bool recording = false;

  int file_of(const char* path) const {
    if (!recording || path == nullptr) return -1;
    for (int i = 0; i < 2; ++i) {
      if (names[static_cast<std::size_t>(i)] == path) return i;
    }
    return -1;
  }
  static bool is_sync_point(const Event& e) {
    return e.kind == Kind::sync || (e.kind == Kind::remove && e.folder_synced);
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
  return vfs;
}

}  // namespace

struct PowerCutRecorder::Impl : Recording {
  sqlite3_vfs* previous_default = nullptr;  // the default VFS before the recorder's
};

namespace {

// The folder is synced: every entry made or removed is on the disk.
void sync_folder(std::array<FileState, 2>& files) {
  for (FileState& f : files) {
    f.entry_unsynced = false;
    f.on_disk = f.exists;
    if (!f.exists) f.disk.clear();
  }
}

void replay_event(std::array<FileState, 2>& files, const Event& e) {
  FileState& f = files[static_cast<std::size_t>(e.file)];
  switch (e.kind) {
    case Kind::write:
      write_into(f.held, e.offset, e.bytes);
      break;
    case Kind::truncate:
      f.held.resize(static_cast<std::size_t>(e.offset), '\0');
      break;
    case Kind::create:
      f.exists = true;
      f.held.clear();
      f.entry_unsynced = true;
      break;
    case Kind::sync:
      f.disk = f.held;
      if (f.entry_unsynced) sync_folder(files);  // the unix VFS's first sync of a new journal
      break;
    case Kind::remove:
      f.exists = false;
      f.held.clear();
      if (e.folder_synced) sync_folder(files);
      break;
  }
}

// A write that the power cut stopped: the second half of its part in its last
// sector keeps the bytes that were there before it.
void replay_torn(std::array<FileState, 2>& files, const Event& e) {
  FileState& f = files[static_cast<std::size_t>(e.file)];
  const std::string before = f.held;
  replay_event(files, e);
  const auto start = static_cast<std::size_t>(e.offset);
  const std::size_t end = start + e.bytes.size();
  const std::size_t in_sector = std::max(start, (end - 1) / kSector * kSector);
  const std::size_t keep_from = in_sector + (end - in_sector + 1) / 2;
  if (keep_from >= before.size()) {
    f.held.resize(std::max(keep_from, before.size()));  // an append that did not reach its end
  } else {
    std::copy(before.begin() + static_cast<std::ptrdiff_t>(keep_from),
              before.begin() + static_cast<std::ptrdiff_t>(std::min(end, before.size())),
              f.held.begin() + static_cast<std::ptrdiff_t>(keep_from));
    if (end > before.size()) f.held.resize(before.size());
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
  impl_->names = {canonical.data(), std::string(canonical.data()) + "-journal"};
  impl_->log.clear();
  for (std::size_t i = 0; i < 2; ++i) {
    FileState& f = impl_->start[i];
    f.disk = read_whole(impl_->names[i], f.on_disk);
    f.exists = f.on_disk;
    f.held = f.disk;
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

void PowerCutRecorder::replay(std::size_t cut, bool torn, const std::filesystem::path& folder,
                              const std::string& name) const {
  std::array<FileState, 2> files = impl_->start;
  std::size_t next = 0;
  for (std::size_t seen = 0; seen < cut && next < impl_->log.size(); ++next) {
    replay_event(files, impl_->log[next]);
    if (Recording::is_sync_point(impl_->log[next])) ++seen;
  }
  if (torn) {
    // Everything up to the next sync point reaches the disk, in order; the
    // last write only partly.
    std::size_t end = next;
    while (end < impl_->log.size() && !Recording::is_sync_point(impl_->log[end])) ++end;
    std::size_t last_write = end;
    for (std::size_t i = next; i < end; ++i) {
      if (impl_->log[i].kind == Kind::write) last_write = i;
    }
    for (std::size_t i = next; i < end; ++i) {
      if (i == last_write) {
        replay_torn(files, impl_->log[i]);
      } else {
        replay_event(files, impl_->log[i]);
      }
    }
    for (FileState& f : files) {
      f.on_disk = f.exists;
      f.disk = f.held;
    }
  }
  const std::array<std::filesystem::path, 2> paths{folder / name, folder / (name + "-journal")};
  for (std::size_t i = 0; i < 2; ++i) {
    std::filesystem::remove(paths[i]);
    if (!files[i].on_disk) continue;
    std::ofstream out(paths[i], std::ios::binary | std::ios::trunc);
    out.write(files[i].disk.data(), static_cast<std::streamsize>(files[i].disk.size()));
    EXPECT_TRUE(out) << "cannot write " << paths[i];
  }
}

std::string PowerCutRecorder::events() const {
  static constexpr const char* kFiles[] = {"card file", "journal"};
  std::ostringstream out;
  std::size_t point = 0;
  for (const Event& e : impl_->log) {
    out << kFiles[e.file] << ": ";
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
    }
    out << "\n";
  }
  return out.str();
}
