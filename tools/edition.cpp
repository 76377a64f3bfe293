#include "tools/edition.h"

namespace {

constexpr std::size_t kLongestEdition = 80;

// Reads the UTF-8 character at `at`, moving past it; false when the bytes
// there are not UTF-8 (an overlong form, a surrogate, past U+10FFFF).
bool next_character(std::string_view text, std::size_t& at, char32_t& c) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 1;
  if (lead < 0x80) {
    c = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07u;
  } else {
    return false;
  }
  if (text.size() - at < length) return false;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return false;
    c = (c << 6) | (byte(at + i) & 0x3Fu);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  at += length;
  return true;
}

}  // namespace

std::string edition_fault(std::string_view edition) {
  if (edition.empty()) return "is empty";
  std::size_t characters = 0;
  char32_t c = 0;
  for (std::size_t at = 0; at < edition.size(); ++characters) {
    if (!next_character(edition, at, c)) return "is not UTF-8";
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return "holds a control character";
  }
  if (characters > kLongestEdition) return "is longer than a line (80 characters)";
  return "";
}

std::size_t character_count(std::string_view text) {
  std::size_t characters = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  }
  return characters;
}
