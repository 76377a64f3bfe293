#include "tools/edition.h"

#include <utf8.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <iterator>

namespace {

constexpr std::size_t kLongestEdition = 80;

// A run of code points, first to last.
struct CodeRange {
  char32_t first;
  char32_t last;
};

// Unicode's format characters (general category Cf), in order: unseen when
// printed, yet a right-to-left override turns the rest of a line around and
// a zero-width space splits what looks like one word.
constexpr std::array<CodeRange, 21> kFormatCharacters = {{
    {0x00AD, 0x00AD},    // soft hyphen
    {0x0600, 0x0605},    // Arabic number signs
    {0x061C, 0x061C},    // Arabic letter mark
    {0x06DD, 0x06DD},    // Arabic end of ayah
    {0x070F, 0x070F},    // Syriac abbreviation mark
    {0x0890, 0x0891},    // Arabic pound and piastre marks above
    {0x08E2, 0x08E2},    // Arabic disputed end of ayah
    {0x180E, 0x180E},    // Mongolian vowel separator
    {0x200B, 0x200F},    // zero-width space, joiners, direction marks
    {0x202A, 0x202E},    // direction embeddings and overrides
    {0x2060, 0x2064},    // word joiner, invisible operators
    {0x2066, 0x206F},    // direction isolates, deprecated format characters
    {0xFEFF, 0xFEFF},    // zero-width no-break space (byte-order mark)
    {0xFFF9, 0xFFFB},    // interlinear annotation
    {0x110BD, 0x110BD},  // Kaithi number sign
    {0x110CD, 0x110CD},  // Kaithi number sign above
    {0x13430, 0x1343F},  // Egyptian hieroglyph format controls
    {0x1BCA0, 0x1BCA3},  // shorthand format controls
    {0x1D173, 0x1D17A},  // musical symbol beams, ties and phrases
    {0xE0001, 0xE0001},  // language tag
    {0xE0020, 0xE007F},  // tag characters
}};

// Unicode's spaces (the White_Space property) that are not control
// characters: what a text of nothing else shows as blank.
constexpr std::array<CodeRange, 8> kSpaces = {{
    {0x0020, 0x0020},
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x2028, 0x2029},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
}};

template <std::size_t N>
constexpr bool in_ranges(const std::array<CodeRange, N>& ranges, char32_t c) {
  // The ranges are in order and apart: the first that ends at or after `c`
  // holds it, or none does.
  const auto* range = std::lower_bound(ranges.begin(), ranges.end(), c,
                                       [](const CodeRange& r, char32_t v) { return r.last < v; });
  return range != ranges.end() && range->first <= c;
}

constexpr bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
constexpr bool is_format(char32_t c) { return in_ranges(kFormatCharacters, c); }
constexpr bool is_space(char32_t c) { return in_ranges(kSpaces, c); }

static_assert(is_format(0x00AD) && is_format(0x200B) && is_format(0x202E) && is_format(0xFEFF));
static_assert(is_format(0xE007F) && is_format(0x13430) && !is_format(0x13440));
static_assert(!is_format('A') && !is_format(0x2065) && !is_format(0x05D0) && !is_format(0xE0000));
static_assert(is_space(' ') && is_space(0x3000) && !is_space('x') && !is_space(0x200B));

}  // namespace

std::string edition_fault(std::string_view edition) {
  if (edition.empty()) return "is empty";
  // utfcpp refuses what UTF-8 does not allow: overlong forms, surrogates, and
  // code points past U+10FFFF. A control or format character before the first
  // such byte is the fault that is named.
  const auto invalid = utf8::find_invalid(edition.begin(), edition.end());
  std::size_t characters = 0;
  bool visible = false;
  for (auto at = edition.begin(); at != invalid; ++characters) {
    const char32_t c = utf8::unchecked::next(at);
    if (is_control(c)) return "holds a control character";
    if (is_format(c)) {
      return "holds an invisible format character (such as a direction mark or a zero-width "
             "space)";
    }
    visible = visible || !is_space(c);
  }
  if (invalid != edition.end()) return "is not UTF-8";
  if (!visible) return "is blank";
  if (characters > kLongestEdition) return "is longer than a line (80 characters)";
  return "";
}

std::size_t character_count(std::string_view text) {
  const auto valid_end = utf8::find_invalid(text.begin(), text.end());
  return static_cast<std::size_t>(utf8::unchecked::distance(text.begin(), valid_end));
}

std::string row_edition(std::string_view prefix, std::string_view name) {
  std::string valid;
  utf8::replace_invalid(name.begin(), name.end(), std::back_inserter(valid), U'?');
  constexpr std::string_view kCut = "...";
  const std::size_t room = kLongestEdition - character_count(prefix);
  const bool cut = character_count(valid) > room;
  std::string edition(prefix);
  std::size_t characters = 0;
  for (auto at = valid.begin(); at != valid.end(); ++characters) {
    if (cut && characters == room - kCut.size()) break;
    const auto from = at;
    const char32_t c = utf8::unchecked::next(at);
    if (is_control(c) || is_format(c)) {
      edition += '?';
    } else {
      edition.append(from, at);
    }
  }
  return cut ? edition + std::string(kCut) : edition;
}

std::string utc_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::array<char, 32> text{};
  const std::size_t n = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
  return {text.data(), n};
}
