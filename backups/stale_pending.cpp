/*
 * Cleans up after programs that were killed while making a file: pending files whose process has
 * ended are deleted, and SQLite companions without a main file are renamed. Both removal functions
 * hand remove_dead a rule that gives the stem for a listed name; it reads the process id after
 * that stem and asks the system whether the process still exists. The companion move gets its new
 * names from aside_name.
 */
#include "backups/stale_pending.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

// The process id of a pending file's name "NAME.new-PID", "NAME.new-PID-N"
// or either with "-journal" after it, or 0 when `name` is none of them.
pid_t pending_pid(std::string_view name, std::string_view stem) {
  if (!name.starts_with(stem)) return 0;
  name.remove_prefix(stem.size());
  // "812-3-journal" loses its ending first, so that the dash found next parts process id 812 from
  // attempt 3.
  if (name.ends_with("-journal")) name.remove_suffix(std::string_view("-journal").size());
  const std::size_t dash = name.find('-');
  const std::string_view pid_digits = name.substr(0, dash);
  if (dash != std::string_view::npos) {
    const std::string_view attempt = name.substr(dash + 1);
    if (attempt.empty() || attempt.find_first_not_of("0123456789") != std::string_view::npos) {
      return 0;
    }
  }
  pid_t pid = 0;
  const auto [end, error] =
      std::from_chars(pid_digits.data(), pid_digits.data() + pid_digits.size(), pid);
  // from_chars stops at the first character that is no digit, so "12x" fails the test of `end`.
  // Zero must not pass: kill would take it for the caller's own process group.
  if (error != std::errc() || end != pid_digits.data() + pid_digits.size() || pid <= 0) return 0;
  return pid;
}

// Signal 0 is not delivered, only checked. EPERM means that the process runs under another user,
// so ESRCH alone counts as gone.
bool process_is_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Removes each regular file of `folder` that `stem_of` gives a stem for (the
// part of its name up to and with ".new-") and whose program is gone.
template <typename StemOf>
std::vector<std::filesystem::path> remove_dead(const std::filesystem::path& folder,
                                               StemOf stem_of) {
  std::vector<std::filesystem::path> removed;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
  if (error) return removed;
  for (const std::filesystem::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    const std::string_view stem = stem_of(name);
    const pid_t pid = stem.empty() ? 0 : pending_pid(name, stem);
    if (pid == 0 || !entry.is_regular_file(error) || !process_is_gone(pid)) continue;
    const std::filesystem::path shown = folder / name;
    // False when the file has already vanished or cannot be removed, so the list holds only what
    // this call deleted.
    if (std::filesystem::remove(shown, error)) removed.push_back(shown);
  }
  return removed;
}

}  // namespace

std::vector<std::filesystem::path> remove_stale_pending(const std::filesystem::path& destination) {
  const std::string stem = destination.filename().string() + ".new-";
  // A destination that ends in a slash has no file name, and the bare stem would match files that
  // are not its own.
  if (stem == ".new-") return {};
  return remove_dead(destination.parent_path(),
                     [&](std::string_view) -> std::string_view { return stem; });
}

std::vector<std::filesystem::path> remove_stale_pending_in(const std::filesystem::path& folder,
                                                           std::string_view prefix) {
  if (prefix.empty() || folder.empty()) return {};
  return remove_dead(folder, [&](std::string_view name) -> std::string_view {
    // The last mark counts: "1948B.new-1.new-812" gives process id 812.
    const std::size_t mark = name.rfind(".new-");
    if (!name.starts_with(prefix) || mark == std::string_view::npos) return {};
    return name.substr(0, mark + 5);
  });
}

std::filesystem::path aside_name(const std::filesystem::path& name, std::string_view mark) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::array<char, 32> stamp{};
  std::strftime(stamp.data(), stamp.size(), "%Y%m%dT%H%M%SZ", &utc);
  const std::string stem = name.string() + std::string(mark) + stamp.data();
  std::string aside = stem;
  std::error_code unknown;
  // symlink_status does not follow links, so a dangling link also counts as taken; a rename onto
  // it would replace it.
  for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(aside, unknown)); ++n) {
    aside = stem + "-" + std::to_string(n);
  }
  return aside;
}

MovedAside move_aside_companions_of_missing(const std::filesystem::path& destination) {
  MovedAside result;
  struct stat info {};
  // Only ENOENT proves the file missing. After another error, such as a denied folder, it may
  // exist and still need its journal.
  if (destination.filename().empty() || ::lstat(destination.c_str(), &info) == 0 ||
      errno != ENOENT) {
    return result;
  }
  for (const char* companion : {"-journal", "-wal", "-shm"}) {
    const std::filesystem::path there = destination.string() + companion;
    if (::lstat(there.c_str(), &info) != 0) continue;
    const std::filesystem::path aside = aside_name(there, ".left-");
    // The first failure ends the work; companions already moved stay aside and listed.
    if (std::rename(there.c_str(), aside.c_str()) != 0) {
      result.failure = "cannot move " + there.string() + " aside: " + std::strerror(errno);
      return result;
    }
    result.moved.emplace_back(there, aside);
  }
  return result;
}
