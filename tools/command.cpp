/*
 * Gives the commands their common helpers: option lookup, wording for failed file statuses, layout
 * of amounts and percentages, a check of edition text, and the exit status of a pass over the
 * cards. The status wording is layered: describe_open prefers the store's own refusal,
 * describe_version then looks for a newer version, and describe covers the rest. No state is kept
 * between calls.
 */
#include "tools/command.h"

#include <unicode/uchar.h>

#include "shell/number_layout.h"
#include "shell/number_pattern.h"

bool Invocation::has(std::string_view name) const {
  for (const auto& [given, argument] : options) {
    if (given == name) return true;
  }
  return false;
}

// Runs through every option instead of stopping at the first match, so a repeated option takes its
// last argument. An absent option also gives "", so has() is needed to tell it from one without an
// argument.
std::string Invocation::value(std::string_view name) const {
  std::string last;
  for (const auto& [given, argument] : options) {
    if (given == name) last = argument;
  }
  return last;
}

std::string message_start(std::string_view command, std::string_view file) {
  return std::string(kTool) + ": " + std::string(command) + " " + std::string(file) + ": ";
}

std::string describe(FileStatus status) {
  switch (status.file_class()) {
    // Within a class the exact statuses are compared first; the last return words whatever else
    // falls in that class.
    case '3':
      if (status == FileStatus::not_a_card_file()) return "not a card file";
      if (status == FileStatus::no_permission()) return "no permission";
      if (status == FileStatus::cannot_create()) return "no such file, or it cannot be created";
      return "the file cannot be used";
    case '9':
      if (status == FileStatus::locked()) return "the file is locked by another program";
      return "the file is damaged or cannot be read";
    default:
      return "file status " + status.text();
  }
}

std::string describe_version(FileStatus status, int version) {
  if (status == FileStatus::not_a_card_file() && version > BatchStore::current_version()) {
    return "a card file of version " + std::to_string(version) +
           ", made by a newer program than this one";
  }
  return describe(status);
}

std::string describe_open(FileStatus status, const BatchStore& store) {
  if (status == FileStatus::not_a_card_file() && !store.refusal().empty()) return store.refusal();
  return describe_version(status, store.version());
}

std::string amount_text(std::uint64_t hundredths) {
  const std::string laid_out = format_amount(hundredths);
  return laid_out.substr(laid_out.find_first_not_of(' '));
}

std::string csv_amount(std::uint64_t hundredths) {
  return std::to_string(hundredths / 100) + "." + to_digits(hundredths % 100, 2);
}

std::string change_text(std::uint64_t before, std::uint64_t after, bool csv) {
  // The amounts are unsigned, so the smaller is taken from the larger and the sign is chosen
  // separately; a plain after - before would wrap round on a fall.
  const std::uint64_t size = after > before ? after - before : before - after;
  const std::string sign = after > before ? (csv ? "" : "+") : after < before ? "-" : "";
  return sign + (csv ? csv_amount(size) : amount_text(size));
}

std::string percent_text(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return "0.0";
  // Counts in tenths of a per cent, and adding `whole` before dividing by twice `whole` rounds
  // half up: 1 of 16 is (2000 + 16) / 32 = 63, printed "6.3". The sum must fit in 64 bits, as it
  // does while both amounts stay below 9 * 10^15.
  const std::uint64_t tenths = (part * 2000 + whole) / (2 * whole);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

namespace {

constexpr std::size_t kLongestEdition = 80;

// Reads the UTF-8 character at `at`, moving past it; false when the bytes
// there are not UTF-8 (an overlong form, a surrogate, past U+10FFFF).
bool next_character(std::string_view text, std::size_t& at, char32_t& c) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Read without a bounds check: the caller must pass an `at` inside the text.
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
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    c = (c << 6) | (byte(at + i) & 0x3Fu);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // The lead byte alone does not rule out overlong forms: E0 80 AF decodes to 0x2F, below the
  // 0x800 that three bytes must reach. `at` has not moved yet, so a refusal leaves it on the bad
  // character.
  if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  at += length;
  return true;
}

}  // namespace

std::string edition_fault(std::string_view edition) {
  if (edition.empty()) return "is empty";
  std::size_t characters = 0;
  char32_t c = 0;
  bool visible = false;
  for (std::size_t at = 0; at < edition.size(); ++characters) {
    if (!next_character(edition, at, c)) return "is not UTF-8";
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return "holds a control character";
    // Unicode's format characters (category Cf): a right-to-left override
    // turns the rest of a printed line around, a zero-width space is unseen.
    if (u_charType(static_cast<UChar32>(c)) == U_FORMAT_CHAR) {
      return "holds an invisible format character (such as a direction mark or a zero-width "
             "space)";
    }
    visible = visible || !u_isUWhiteSpace(static_cast<UChar32>(c));
  }
  // Blankness and length are judged only after the whole text has passed, so a bad character is
  // named ahead of either.
  if (!visible) return "is blank";
  if (characters > kLongestEdition) return "is longer than a line (80 characters)";
  return "";
}

std::size_t character_count(std::string_view text) {
  std::size_t characters = 0;
  for (char c : text) {
    // Skips continuation bytes (10xxxxxx), so each character counts once, by its lead byte.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  }
  return characters;
}

int pass_status(const std::string& what, const std::string& damaged, FileStatus read,
                const BatchStore& store, std::ostream& err) {
  if (!damaged.empty()) {
    err << what << damaged << "; the output is incomplete\n";
    return 1;
  }
  if (read.is_failure()) {
    err << what << "cannot read: " << store.error_message() << "; the output is incomplete\n";
    return 1;
  }
  return 0;
}
