#include "catalogue/number_layout.h"

#include <cstddef>
#include <cstring>

namespace {

// ZZ,ZZZ.99: an amount takes these columns at least, spaces before its digits.
constexpr std::size_t kPatternWidth = 9;

// The leading zeros of a layout are spaces, up to the place `last`.
void blank_leading_zeros(char* out, std::size_t last) {
  for (std::size_t at = 0; at <= last && out[at] == '0'; ++at) out[at] = ' ';
}

char digit(std::uint64_t value) { return static_cast<char>('0' + value % 10); }

}  // namespace

void lay_out_count(std::string_view digits, char* out) {
  std::memcpy(out, digits.data(), kCountWidth);
  blank_leading_zeros(out, 1);
}

void lay_out_price(std::string_view digits, char* out) {
  std::memcpy(out, digits.data(), 4);
  out[4] = '.';
  std::memcpy(out + 5, digits.data() + 4, 2);
  blank_leading_zeros(out, 3);
}

// From the right: the two digits of the hundredths, the point, then the whole
// digits that are not leading zeros, a comma before every three; spaces before
// them up to the pattern's width.
std::size_t lay_out_amount_ending_at(std::uint64_t hundredths, char* end) {
  char* at = end;
  *--at = digit(hundredths);
  *--at = digit(hundredths / 10);
  *--at = '.';
  int in_group = 0;
  for (std::uint64_t whole = hundredths / 100; whole > 0; whole /= 10) {
    if (in_group == 3) {
      *--at = ',';
      in_group = 0;
    }
    *--at = digit(whole);
    ++in_group;
  }
  while (end - at < static_cast<std::ptrdiff_t>(kPatternWidth)) *--at = ' ';
  return static_cast<std::size_t>(end - at);
}

std::size_t lay_out_amount(std::uint64_t hundredths, char* out) {
  char widest[kMostAmountWidth];
  const std::size_t width = lay_out_amount_ending_at(hundredths, widest + kMostAmountWidth);
  std::memcpy(out, widest + kMostAmountWidth - width, width);
  return width;
}
