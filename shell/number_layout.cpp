/*
 * Turns counts, prices and amounts into printed text, leaving patterns to edit_number and grouping
 * larger amounts by hand.
 */
#include "shell/number_layout.h"

#include "shell/number_pattern.h"

std::string format_count(std::string_view digits) { return edit_number(digits, "ZZ9"); }

std::string format_price(std::string_view digits) { return edit_number(digits, "ZZZZ.99"); }

std::string format_amount(std::uint64_t hundredths) {
  constexpr std::uint64_t kLargestInPattern = 9'999'999;
  if (hundredths <= kLargestInPattern) return edit_number(to_digits(hundredths, 7), "ZZ,ZZZ.99");
  const std::string whole = std::to_string(hundredths / 100);
  std::string out;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A comma goes in where a multiple of three digits remains: 123456789 hundredths gives
    // "1,234,567.89".
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  return out + "." + to_digits(hundredths % 100, 2);
}
