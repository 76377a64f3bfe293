#pragma once

#include <filesystem>
#include <string>

// What stands in the way of a file refused as not a card file ("FILE ERROR
// 39"), told apart so that a message can say what to do.
enum class Refusal {
  foreign_companion,  // a journal or log beside it that is not its own
  damaged,            // a card file's marks, but the file cannot be used
  not_a_card_file,    // no card file's marks at all
};

// True when the file begins with a card file's marks (SQLite's header with
// the card files' application id), whatever the state of the rest.
bool has_card_file_marks(const std::filesystem::path& path);

// True when the regular file begins as every SQLite database does.
bool is_sqlite_database(const std::filesystem::path& path);

// Looks at the refused file again, without changing it: which refusal it is.
Refusal refusal_of(const std::filesystem::path& path);

// The refusal in words, with what to do: "1948B-journal does not belong to
// the card file (...); move it out of the folder, then run vurn-cardfile
// check 1948B", "a damaged card file (cut short); ...", "not a card file".
std::string refusal_text(const std::filesystem::path& path);
