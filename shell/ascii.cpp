/*
 * Builds the shown form of a text one byte at a time.
 */
#include "shell/ascii.h"

std::string escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    if (is_printable_ascii(c)) {
      out += c;
    } else {
      // A negative char would index kHex below zero.
      const auto byte = static_cast<unsigned char>(c);
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}
