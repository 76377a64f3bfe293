#include "backups/auto_backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "backups/pending_file.h"
#include "store/card_database.h"

namespace {

namespace fs = std::filesystem;

// How the second of a backup's name is spelled, and how many characters it has.
constexpr const char* kSecondLayout = "%Y-%m-%dT%H-%M-%SZ";
constexpr std::string_view kSecondPattern = "dddd-dd-ddTdd-dd-ddZ";  // d: a digit

// The backups of one second that a folder takes, before it is taken as full.
constexpr int kMostInASecond = 1000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string reason(int error) { return std::strerror(error); }

// True when something (a file, a folder, a link) has that name.
bool is_taken(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// Syncs a folder, so that an entry just made in it is on the disk. A file
// system that cannot sync a folder says EINVAL, and then there is nothing
// more to do.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Makes the folder when it is missing; `made` says whether it was made here.
bool make_folder(const fs::path& folder, bool& made, std::string& failure) {
  made = false;
  if (::mkdir(folder.c_str(), 0777) == 0) {
    made = true;
    sync_folder(folder.parent_path());
    return true;
  }
  const int error = errno;
  struct stat info {};
  if (error == EEXIST && ::stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    failure = folder.string() + " is not a folder";
    return false;
  }
  failure = "cannot make " + folder.string() + ": " + reason(error);
  return false;
}

}  // namespace

fs::path backup_folder_of(const fs::path& cardfile) {
  fs::path folder = cardfile;
  folder += ".backups";
  return folder;
}

std::string backup_name(std::string_view card_name, std::time_t at, int nth) {
  std::tm utc{};
  ::gmtime_r(&at, &utc);
  char second[32];
  const std::size_t length = std::strftime(second, sizeof second, kSecondLayout, &utc);
  std::string name = std::string(card_name) + "." + std::string(second, length);
  if (nth > 1) {
    // Appended in two steps: g++ 12 at -O3 takes "-" + to_string for an
    // overlapping copy (-Wrestrict) and the Release build stops.
    name += '-';
    name += std::to_string(nth);
  }
  return name;
}

BackupStamp backup_stamp(std::string_view card_name, std::string_view file_name) {
  const std::size_t start = card_name.size() + 1;
  if (file_name.size() < start + kSecondPattern.size() ||
      file_name.substr(0, card_name.size()) != card_name || file_name[card_name.size()] != '.') {
    return {};
  }
  const std::string_view second = file_name.substr(start, kSecondPattern.size());
  for (std::size_t i = 0; i < kSecondPattern.size(); ++i) {
    if (kSecondPattern[i] == 'd' ? !is_digit(second[i]) : second[i] != kSecondPattern[i]) {
      return {};
    }
  }
  std::string_view rest = file_name.substr(start + kSecondPattern.size());
  if (rest.empty()) return {std::string(second), 1};
  // "-N": N from 2, without leading zeros, within the backups of a second.
  if (rest.size() < 2 || rest.size() > 5 || rest[0] != '-' || rest[1] == '0') return {};
  rest.remove_prefix(1);
  if (!std::all_of(rest.begin(), rest.end(), is_digit)) return {};
  const int nth = std::stoi(std::string(rest));
  if (nth < 2 || nth > kMostInASecond) return {};
  return {std::string(second), nth};
}

namespace {

// The name of the first backup from the `nth` of the second `now` on that
// nothing has, with `nth` its place; empty when every one is taken.
fs::path free_name(const fs::path& folder, const std::string& card_name, std::time_t now,
                   int& nth) {
  for (; nth <= kMostInASecond; ++nth) {
    fs::path name = folder / backup_name(card_name, now, nth);
    if (!is_taken(name)) return name;
  }
  return {};
}

std::string all_taken(const fs::path& folder) {
  return "every name of this second is taken in " + folder.string();
}

}  // namespace

namespace {

// The place in the second `now` of the next backup of `card_name` in
// `folder`: after the last backup of this second there already, so that a
// later backup always sorts later, also when older ones of the second are
// gone. The name is in `first`, empty when every one is taken.
int next_in_second(const fs::path& folder, const std::string& card_name, std::time_t now,
                   fs::path& first, CopyReport& report) {
  const std::string second = backup_stamp(card_name, backup_name(card_name, now, 1)).second;
  int nth = 1;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const BackupStamp stamp = backup_stamp(card_name, entry->path().filename().string());
    if (stamp.nth != 0 && stamp.second == second) nth = std::max(nth, stamp.nth + 1);
  }
  first = free_name(folder, card_name, now, nth);
  if (first.empty()) {
    report.stage = CopyReport::Stage::destination;
    report.failure = all_taken(folder);
  }
  return nth;
}

// Puts the copy in `pending` in place under the first free name from the
// `nth` of the second `now` on: another backup may take a name between the
// look and the rename, and the copy then takes the next one.
FileStatus place_in_folder(PendingFile& pending, const fs::path& folder,
                           const std::string& card_name, std::time_t now, int nth,
                           CopyReport& report, fs::path& made) {
  for (fs::path name = free_name(folder, card_name, now, nth); !name.empty();
       ++nth, name = free_name(folder, card_name, now, nth)) {
    if (pending.put_in_place(name, false, report.failure)) {
      made = name;
      return FileStatus::ok();
    }
    if (!is_taken(name)) {
      report.stage = CopyReport::Stage::destination;
      return FileStatus::permanent_error();
    }
  }
  report.stage = CopyReport::Stage::destination;
  report.failure = all_taken(folder);
  return FileStatus::permanent_error();
}

}  // namespace

FileStatus backup_into_folder(const fs::path& cardfile, const fs::path& folder, CopyReport& report,
                              fs::path& made) {
  made.clear();
  report = CopyReport();
  const std::string card_name = cardfile.filename().string();
  const std::time_t now = std::time(nullptr);
  fs::path first;
  const int nth = next_in_second(folder, card_name, now, first, report);
  if (first.empty()) return FileStatus::permanent_error();
  PendingFile pending;
  if (FileStatus s = copy_card_file(cardfile, first, pending, report); s.is_failure()) return s;
  if (FileStatus s = check_copy(pending, report); s.is_failure()) return s;
  const FileStatus placed = place_in_folder(pending, folder, card_name, now, nth, report, made);
  if (placed.is_failure()) report.source.known = false;
  return placed;
}

namespace {

// True for a file that this program may have made as an automatic backup of
// `cardfile`: a regular file named as a backup of a second not after `now`,
// that is not the card file itself (a link to it), and that opens as a card
// file (its header and schema). The look opens the backup alone, through a
// connection of its own that goes at once, never the card file: a descriptor
// of the card file closed here would drop the locks of this process's
// connection to it.
bool is_automatic_backup(const fs::path& path, const fs::path& cardfile, const BackupStamp& stamp,
                         const std::string& now) {
  std::error_code unknown;
  if (stamp.second > now || fs::symlink_status(path, unknown).type() != fs::file_type::regular) {
    return false;
  }
  std::error_code not_there;
  if (fs::equivalent(path, cardfile, not_there)) return false;
  Database db;
  int version = 0;
  return open_card_database(path, 0, OpenMode::read_only, db, version) == FileStatus::ok();
}

}  // namespace

bool remove_older_backups(const fs::path& cardfile, std::size_t keep,
                          const std::vector<fs::path>& spared, std::vector<fs::path>& removed,
                          std::string& failure) {
  const fs::path folder = backup_folder_of(cardfile);
  const std::string card_name = cardfile.filename().string();
  const std::string now =
      backup_stamp(card_name, backup_name(card_name, std::time(nullptr), 1)).second;
  std::vector<std::pair<BackupStamp, fs::path>> backups;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    BackupStamp stamp = backup_stamp(card_name, entry->path().filename().string());
    if (stamp.nth == 0) continue;  // asks nothing more of a file of another name
    if (!is_automatic_backup(entry->path(), cardfile, stamp, now)) continue;
    backups.emplace_back(std::move(stamp), entry->path());
  }
  if (error) {
    failure = "cannot read " + folder.string() + ": " + error.message();
    return false;
  }
  if (backups.size() <= keep) return true;
  std::sort(backups.begin(), backups.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });  // newest first
  for (std::size_t i = keep; i < backups.size(); ++i) {
    const fs::path& old = backups[i].second;
    const bool spare = std::any_of(spared.begin(), spared.end(), [&](const fs::path& p) {
      std::error_code not_there;
      return !p.empty() && fs::equivalent(p, old, not_there);
    });
    if (spare) continue;
    if (::unlink(old.c_str()) != 0) {
      if (errno == ENOENT) continue;  // another command's rotation took it
      failure = "cannot remove " + old.string() + ": " + reason(errno);
      return false;
    }
    removed.push_back(old);
  }
  return true;
}

AutomaticBackup::AutomaticBackup() = default;

AutomaticBackup::~AutomaticBackup() {
  wait_for_check();
  pending_.reset();
  remove_unkept_folder();
}

void AutomaticBackup::remove_unkept_folder() {
  if (made_folder_ && made.empty()) ::rmdir(backup_folder_of(cardfile_).c_str());
  made_folder_ = false;
}

FileStatus AutomaticBackup::make(const fs::path& cardfile, int check_cache_kib) {
  cardfile_ = cardfile;
  const fs::path folder = backup_folder_of(cardfile);
  if (!make_folder(folder, made_folder_, failure)) {
    stage = Stage::folder;
    return FileStatus::permanent_error();
  }
  at_ = std::time(nullptr);
  fs::path first;
  nth_ = next_in_second(folder, cardfile.filename().string(), at_, first, copy);
  FileStatus copied = FileStatus::permanent_error();
  if (!first.empty()) {
    pending_ = std::make_unique<PendingFile>();
    copied = copy_card_file(cardfile, first, *pending_, copy);
  }
  if (copied.is_failure()) {
    stage = Stage::copy;
    pending_.reset();
    remove_unkept_folder();
    return copied;
  }
  source_ = copy.source;
  source_.known = !source_.path.empty();
  check_ = std::thread(
      [this, check_cache_kib] { checked_ = check_copy(*pending_, copy, check_cache_kib); });
  return FileStatus::ok();
}

FileStatus AutomaticBackup::wait_for_check() {
  if (check_.joinable()) check_.join();
  return checked_;
}

bool AutomaticBackup::copy_sound() { return pending_ != nullptr && !wait_for_check().is_failure(); }

FileStatus AutomaticBackup::keep(const fs::path& spared) {
  if (pending_ == nullptr) return FileStatus::permanent_error();
  FileStatus placed = wait_for_check();
  if (!placed.is_failure()) {
    placed = place_in_folder(*pending_, backup_folder_of(cardfile_), cardfile_.filename().string(),
                             at_, nth_, copy, made);
  }
  pending_.reset();
  if (placed.is_failure()) {
    stage = Stage::copy;
    copy.source.known = false;
    remove_unkept_folder();
    return placed;
  }
  if (!remove_older_backups(cardfile_, kAutomaticBackupsKept, {made, spared}, removed, failure)) {
    stage = Stage::older;
    return FileStatus::permanent_error();
  }
  return FileStatus::ok();
}

FileStatus keep_automatic_backup(const fs::path& cardfile, const fs::path& spared,
                                 AutomaticBackup& backup) {
  if (const FileStatus s = backup.make(cardfile); s.is_failure()) return s;
  return backup.keep(spared);
}
