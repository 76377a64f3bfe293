#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A program killed while it made a new file beside `destination` (a load into
// a new card file, a backup, a restore to a missing card file) leaves
// "NAME.new-PID", and maybe its journal, which nothing else removes. Removes
// each such file of `destination` whose program is gone, and returns their
// names as the folder's listing gives them. A file of a program still
// running is left: it is at work on it.
std::vector<std::filesystem::path> remove_stale_pending(const std::filesystem::path& destination);

// The same for the new files in `folder` whose names begin with `prefix`
// ("1948B." in "1948B.backups"): a backup that a killed command was making
// there leaves "1948B.TIME.new-PID".
std::vector<std::filesystem::path> remove_stale_pending_in(const std::filesystem::path& folder,
                                                           std::string_view prefix);

// `name` with `mark` and the time (UTC) after it, "1948B.damaged-20261223T101500Z",
// with "-2" and on when that is taken: where a file is kept aside.
std::filesystem::path aside_name(const std::filesystem::path& name, std::string_view mark);

// A journal, a write-ahead log or its index beside `destination`, where no
// file of that name is: SQLite would take it for the own of a card file made
// or put there next, and play it into that file at its first read. Each is
// moved aside as "1948B-journal.left-20261223T101500Z"; the names before and
// after, or the one that could not be moved and why (`failure`).
struct MovedAside {
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved;
  std::string failure;
};
MovedAside move_aside_companions_of_missing(const std::filesystem::path& destination);
