#include "catalogue/card_record.h"

#include <algorithm>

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

std::uint64_t digits_value(std::string_view digits) {
  std::uint64_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value;
}

RecordFault record_fault(std::string_view bytes, bool stored_as_bytes) {
  if (!stored_as_bytes) return RecordFault::not_bytes;
  if (bytes.size() != CardRecord::kSize) return RecordFault::wrong_length;
  const CardRecord card = CardRecord::from_bytes(bytes);
  if (!all_digits(card.card_number()) || !all_digits(card.buy_price()) ||
      !all_digits(card.sell_price()) || !all_digits(card.inventory()) ||
      !all_digits(card.required())) {
    return RecordFault::not_digits;
  }
  return all_printable(bytes) ? RecordFault::none : RecordFault::not_printable;
}

std::string record_fault_text(RecordFault fault, std::string_view bytes, std::string_view type) {
  switch (fault) {
    case RecordFault::none:
      return "sound";
    case RecordFault::not_bytes:
      return "stored as " + std::string(type) + ", not as bytes";
    case RecordFault::wrong_length:
      return std::to_string(bytes.size()) + " bytes where a record has 100";
    case RecordFault::not_digits:
      return "a number, price or count that is not digits";
    case RecordFault::not_printable:
      return "a character outside printable ASCII";
  }
  return "unsound";
}

std::string shown_key(std::string_view bytes) {
  std::string shown = "\"";
  shown += escaped(bytes.substr(0, card_layout::card_key.width));
  return shown + "\"";
}
