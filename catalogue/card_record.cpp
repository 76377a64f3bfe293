#include "catalogue/card_record.h"

#include <algorithm>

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

bool digit_fields_sound(const CardRecord& card) {
  return all_digits(card.card_number()) && all_digits(card.buy_price()) &&
         all_digits(card.sell_price()) && all_digits(card.inventory()) &&
         all_digits(card.required());
}
