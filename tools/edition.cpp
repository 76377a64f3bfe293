#include "tools/edition.h"

#include <utf8.h>

namespace {

constexpr std::size_t kLongestEdition = 80;

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string edition_fault(std::string_view edition) {
  if (edition.empty()) return "is empty";
  // utfcpp refuses what UTF-8 does not allow: overlong forms, surrogates, and
  // code points past U+10FFFF. A control character before the first such
  // byte is the fault that is named.
  const auto invalid = utf8::find_invalid(edition.begin(), edition.end());
  std::size_t characters = 0;
  for (auto at = edition.begin(); at != invalid; ++characters) {
    if (is_control(utf8::unchecked::next(at))) return "holds a control character";
  }
  if (invalid != edition.end()) return "is not UTF-8";
  if (characters > kLongestEdition) return "is longer than a line (80 characters)";
  return "";
}

std::size_t character_count(std::string_view text) {
  const auto valid_end = utf8::find_invalid(text.begin(), text.end());
  return static_cast<std::size_t>(utf8::unchecked::distance(text.begin(), valid_end));
}
