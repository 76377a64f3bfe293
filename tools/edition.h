#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The edition of the price guide that a price update is recorded under.

// An edition fits on a line: 1 to 80 characters of UTF-8, not all spaces,
// none a control character or an invisible format character (a direction
// mark, a zero-width space). What is wrong with it, or "" when nothing is.
std::string edition_fault(std::string_view edition);
// The characters of a text in UTF-8 that edition_fault accepts; of another
// text, those before its first byte that is not UTF-8.
std::size_t character_count(std::string_view text);

// The edition of a row that a command other than a price update keeps in the
// history: `prefix` ("load of ") and `name` (a file's name, as given) made an
// edition that edition_fault accepts, each character it would refuse made
// '?', cut to fit the line with "..." when it is longer.
std::string row_edition(std::string_view prefix, std::string_view name);

// The time now, UTC, as the history keeps it: "2026-12-22T10:04:05Z".
std::string utc_time_now();
