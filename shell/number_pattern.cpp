/*
 * Wraps the inline writers in functions that return strings, and reads edited fields back as
 * numbers.
 */
#include "shell/number_pattern.h"

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::string edit_number(std::string_view digits, std::string_view pattern) {
  // Sized first, because edit_number_into writes one character per pattern symbol without checking
  // the room.
  std::string out(pattern.size(), ' ');
  edit_number_into(digits, pattern, out.data());
  return out;
}

std::uint64_t read_back_number(std::string_view field) {
  std::uint64_t value = 0;
  for (char c : field) {
    if (c == '.') break;
    if (is_digit(c)) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::string to_digits(std::uint64_t value, std::size_t width) {
  std::string out(width, '0');
  write_digits(value, width, out.data());
  return out;
}
