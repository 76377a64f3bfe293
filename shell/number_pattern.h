#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Number patterns of screen fields and printed lines: "9" a digit always shown,
// "Z" a digit shown as a space while it and every digit to its left are zero,
// "." the decimal point, "," a separator shown only after a non-zero digit.

// Edits a run of digit characters by a pattern. The pattern holds one "9" or
// "Z" for each digit, in order: edit_number("001250", "ZZZZ.99") is "  12.50".
std::string edit_number(std::string_view digits, std::string_view pattern);

// The same, into the pattern's length of characters at `out`, every one of
// them written. Inline, so that a layout with a constant pattern is edited
// without a loop over the pattern.
inline void edit_number_into(std::string_view digits, std::string_view pattern, char* out) {
  std::size_t next = 0;
  bool significant = false;
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    const char symbol = pattern[at];
    char shown = ' ';
    if (symbol == '9' || symbol == 'Z') {
      const char d = next < digits.size() ? digits[next] : '0';
      ++next;
      if (symbol == '9' || d != '0' || significant) {
        shown = d;
        significant = true;
      }
    } else if (symbol == ',') {
      if (significant) shown = ',';
    } else {
      shown = symbol;
    }
    out[at] = shown;
  }
}

// Reads an edited field back as a whole number: its digits from left to right,
// up to a decimal point; every other character is skipped. "1.9" gives 1,
// "1 5" gives 15, a field of spaces or letters gives 0.
std::uint64_t read_back_number(std::string_view field);

// The value as `width` digit characters with leading zeros, at `out`; only the
// lowest `width` digits are kept.
inline void write_digits(std::uint64_t value, std::size_t width, char* out) {
  for (std::size_t i = width; i > 0; --i, value /= 10) {
    out[i - 1] = static_cast<char>('0' + value % 10);
  }
}

// The same digits as a string.
std::string to_digits(std::uint64_t value, std::size_t width);
