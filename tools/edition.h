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
