/*
 * Lists a folder, reads a process id out of each pending file's name, and deletes the regular
 * files whose process no longer exists. One function starts from an exact destination, the other
 * from a name prefix; both share the parsing and the process test. A folder that cannot be opened
 * gives an empty list.
 */
#include "store/stale_pending.h"

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <charconv>
#include <string_view>

namespace {

// The process id of a pending file's name "NAME.new-PID", "NAME.new-PID-N"
// or either with "-journal" after it, or 0 when `name` is none of them.
pid_t pending_pid(std::string_view name, std::string_view stem) {
  if (!name.starts_with(stem)) return 0;
  name.remove_prefix(stem.size());
  // The suffix goes first, or its dash would be taken for the one before N: "412-2-journal"
  // becomes "412-2", process 412, attempt 2.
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
  // The whole text must be a number that fits: "12x", an empty id and an overflow are refused. So
  // is 0, which kill would take for the caller's process group.
  if (error != std::errc() || end != pid_digits.data() + pid_digits.size() || pid <= 0) return 0;
  return pid;
}

// Signal 0 only tests for the process. EPERM means it exists under another user, so only ESRCH
// counts as gone; a reused id keeps the file.
bool process_is_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::vector<std::filesystem::path> remove_stale_pending(const std::filesystem::path& destination) {
  std::vector<std::filesystem::path> removed;
  std::filesystem::path folder = destination.parent_path();
  const std::string stem = destination.filename().string() + ".new-";
  // A destination without a file name, such as "cards/", leaves a bare stem that belongs to no
  // card file.
  if (stem == ".new-") return removed;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
  if (error) return removed;
  for (const std::filesystem::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    const pid_t pid = pending_pid(name, stem);
    if (pid == 0 || !entry.is_regular_file(error) || !process_is_gone(pid)) continue;
    const std::filesystem::path shown = folder / name;
    // False when the file was already gone, so only files deleted here are returned.
    if (std::filesystem::remove(shown, error)) removed.push_back(shown);
  }
  return removed;
}

std::vector<std::filesystem::path> remove_stale_pending_in(const std::filesystem::path& folder,
                                                           std::string_view prefix) {
  std::vector<std::filesystem::path> removed;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  // Every name starts with an empty prefix, so that would reach all pending files in the folder.
  if (error || prefix.empty()) return removed;
  for (const std::filesystem::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    const std::size_t mark = name.rfind(".new-");
    if (!name.starts_with(prefix) || mark == std::string::npos) continue;
    // The 5 is the length of ".new-": in "1948B.TIME.new-412" the mark is 10, and the 15
    // characters of stem leave "412".
    const pid_t pid = pending_pid(name, std::string_view(name).substr(0, mark + 5));
    if (pid == 0 || !entry.is_regular_file(error) || !process_is_gone(pid)) continue;
    if (std::filesystem::remove(entry.path(), error)) removed.push_back(entry.path());
  }
  return removed;
}
