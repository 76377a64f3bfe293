#include "shell/number_pattern.h"

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// Every character is put in its place in a string of the pattern's length, so
// that a short result is made without an allocation.
std::string edit_number(std::string_view digits, std::string_view pattern) {
  std::string out(pattern.size(), ' ');
  std::size_t next = 0;
  bool significant = false;
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    const char symbol = pattern[at];
    if (symbol == '9' || symbol == 'Z') {
      const char d = next < digits.size() ? digits[next] : '0';
      ++next;
      if (symbol == '9' || d != '0' || significant) {
        out[at] = d;
        significant = true;
      }
    } else if (symbol == ',') {
      if (significant) out[at] = ',';
    } else {
      out[at] = symbol;
    }
  }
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
  for (std::size_t i = width; i > 0; --i) {
    out[i - 1] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out;
}
