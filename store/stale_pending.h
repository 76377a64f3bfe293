#pragma once

#include <filesystem>
#include <string>
#include <string_view>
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
