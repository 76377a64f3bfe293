/*
 * Fills, checks and describes 100-byte card records. Raw bytes are judged by record_fault, which
 * stops at the first broken rule; record_fault_text then turns that answer into words, quoting
 * keys through shown_key and shown_text. Nothing here keeps state between calls, and wrong_key has
 * to come from a caller, since record_fault sees no key.
 */
#include "catalogue/card_record.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "shell/ascii.h"

CardRecord CardRecord::from_bytes(std::string_view bytes) {
  CardRecord r;
  // The constructor has already filled the record with spaces, so a short text needs no padding
  // here.
  std::copy_n(bytes.begin(), std::min(bytes.size(), kSize), r.bytes_.begin());
  return r;
}

// Pads on the right, even in a number field: "7" set into the 3-byte inventory becomes "7  ",
// which record_fault answers with not_digits. Callers must bring the leading zeros.
void CardRecord::set(FieldSpan span, std::string_view value) {
  char* at = bytes_.data() + span.offset;
  const std::size_t n = std::min(value.size(), span.width);
  std::copy_n(value.begin(), n, at);
  std::fill(at + n, at + span.width, ' ');
}

// An empty text passes, so a caller that needs a digit must check the length too.
bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool all_printable(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return is_printable_ascii(c); });
}

namespace {

// The prices and the counts lie side by side.
constexpr FieldSpan kFigures{
    card_layout::buy_price.offset,
    card_layout::required.offset + card_layout::required.width - card_layout::buy_price.offset};
// kFigures spans bytes 43 to 60 (58 + 3 - 43 = 18 wide) in one digit check; a gap between these
// fields would put other bytes under that rule.
static_assert(card_layout::sell_price.offset == card_layout::buy_price.offset + 6 &&
              card_layout::inventory.offset == card_layout::sell_price.offset + 6 &&
              card_layout::required.offset == card_layout::inventory.offset + 3);

// True when one of the `Width` bytes at `text` lies outside `low` to `high`.
// The loop has a fixed length, no way out before its end and an answer a byte
// wide, so the compiler checks many bytes at once.
template <std::size_t Width>
bool any_outside(const char* text, char low, char high) {
  std::uint8_t outside = 0;
  for (std::size_t i = 0; i < Width; ++i) {
    outside |= static_cast<std::uint8_t>(text[i] < low || text[i] > high);
  }
  return outside != 0;
}

}  // namespace

// A reader checks every record it meets.
RecordFault record_fault(std::string_view bytes, bool stored_as_bytes) {
  if (!stored_as_bytes) return RecordFault::not_bytes;
  // Must come before the scans below, which read fixed widths whatever the view's length.
  if (bytes.size() != CardRecord::kSize) return RecordFault::wrong_length;
  const char* record = bytes.data();
  const std::size_t number = card_layout::card_number.offset;
  if (any_outside<card_layout::card_number.width>(record + number, '0', '9') ||
      any_outside<kFigures.width>(record + kFigures.offset, '0', '9')) {
    return RecordFault::not_digits;
  }
  // Runs over all 100 bytes, but digits are printable, so only the other places can fail here.
  return any_outside<CardRecord::kSize>(record, ' ', '~') ? RecordFault::not_printable
                                                          : RecordFault::none;
}

std::string record_fault_text(RecordFault fault, std::string_view bytes, std::size_t size,
                              std::string_view type, std::string_view key,
                              std::string_view key_type) {
  switch (fault) {
    case RecordFault::none:
      return "sound";
    case RecordFault::not_bytes:
      return "stored as " + std::string(type) + ", not as bytes";
    case RecordFault::wrong_length:
      return std::to_string(size) + " bytes where a record has 100";
    case RecordFault::not_digits:
      return "a number, price or count that is not digits";
    case RecordFault::not_printable:
      return "a character outside printable ASCII";
    case RecordFault::wrong_key:
      // The key's bytes match the record's, so the fault can only lie in how the key is stored.
      if (key == bytes.substr(0, card_layout::card_key.width)) {
        return "its key held as " + std::string(key_type) + ", its record as bytes";
      }
      return "the record of card " + shown_key(bytes) + " under this key";
  }
  return "unsound";
}

std::string shown_key(std::string_view bytes) {
  return shown_text(bytes.substr(0, card_layout::card_key.width));
}

std::string shown_text(std::string_view text) {
  std::string shown = "\"";
  shown += escaped(text);
  return shown + "\"";
}
