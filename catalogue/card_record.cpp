#include "catalogue/card_record.h"

#include <algorithm>
#include <array>

#include "shell/ascii.h"

CardRecord CardRecord::from_bytes(std::string_view bytes) {
  CardRecord r;
  std::copy_n(bytes.begin(), std::min(bytes.size(), kSize), r.bytes_.begin());
  return r;
}

void CardRecord::set(FieldSpan span, std::string_view value) {
  char* at = bytes_.data() + span.offset;
  const std::size_t n = std::min(value.size(), span.width);
  std::copy_n(value.begin(), n, at);
  std::fill(at + n, at + span.width, ' ');
}

bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool all_printable(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return is_printable_ascii(c); });
}

namespace {

// Whether the byte at each place of a record must be a digit (all bits set):
// the card number, the prices and the counts.
constexpr std::array<unsigned char, CardRecord::kSize> kDigitPlaces = [] {
  std::array<unsigned char, CardRecord::kSize> places{};
  for (const FieldSpan span :
       {card_layout::card_number, card_layout::buy_price, card_layout::sell_price,
        card_layout::inventory, card_layout::required}) {
    for (std::size_t i = 0; i < span.width; ++i) places[span.offset + i] = 0xFF;
  }
  return places;
}();

}  // namespace

// One pass over the bytes where they lie, without a branch for each byte: a
// reader checks every record it meets.
RecordFault record_fault(std::string_view bytes, bool stored_as_bytes) {
  if (!stored_as_bytes) return RecordFault::not_bytes;
  if (bytes.size() != CardRecord::kSize) return RecordFault::wrong_length;
  // Bytes throughout, so that the compiler checks many places at once.
  unsigned char not_digit = 0;
  unsigned char not_printable = 0;
  for (std::size_t i = 0; i < CardRecord::kSize; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const auto bad_digit = static_cast<unsigned char>(static_cast<unsigned char>(c - '0') > 9);
    const auto bad_char = static_cast<unsigned char>(static_cast<unsigned char>(c - 0x20) > 0x5E);
    not_digit |=
        static_cast<unsigned char>(kDigitPlaces[i] & static_cast<unsigned char>(-bad_digit));
    not_printable |= bad_char;
  }
  if (not_digit != 0) return RecordFault::not_digits;
  return not_printable != 0 ? RecordFault::not_printable : RecordFault::none;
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
