#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A program killed while it made a new file beside `destination` (a load into
// a new card file, a backup, a restore to a missing card file) leaves
// "NAME.new-PID", and maybe its journal, which nothing else removes. Removes
// each such file of `destination` whose program is gone, and returns their
// names as the folder's listing gives them. A file of a program still
// running is left: it is at work on it.
std::vector<std::filesystem::path> remove_stale_pending(const std::filesystem::path& destination);
