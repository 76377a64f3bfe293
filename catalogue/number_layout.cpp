#include "shell/number_layout.h"

#include "shell/number_pattern.h"

namespace {

constexpr std::string_view kCount = "ZZ9";
constexpr std::string_view kPrice = "ZZZZ.99";
constexpr std::string_view kAmount = "ZZ,ZZZ.99";
constexpr std::uint64_t kLargestInPattern = 9'999'999;
constexpr std::size_t kAmountDigits = 7;

static_assert(kCount.size() == kCountWidth && kPrice.size() == kPriceWidth);

}  // namespace

void lay_out_count(std::string_view digits, char* out) { edit_number_into(digits, kCount, out); }

void lay_out_price(std::string_view digits, char* out) { edit_number_into(digits, kPrice, out); }

std::size_t lay_out_amount(std::uint64_t hundredths, char* out) {
  if (hundredths <= kLargestInPattern) {
    // The upper three digits and the lower four, each from its own part, so
    // that the two runs of divisions do not wait for each other.
    constexpr std::size_t kUpper = kAmountDigits - 4;
    char digits[kAmountDigits];
    std::uint64_t upper = hundredths / 10'000;
    std::uint64_t lower = hundredths % 10'000;
    for (std::size_t i = kAmountDigits; i > kUpper; --i, lower /= 10) {
      digits[i - 1] = static_cast<char>('0' + lower % 10);
    }
    for (std::size_t i = kUpper; i > 0; --i, upper /= 10) {
      digits[i - 1] = static_cast<char>('0' + upper % 10);
    }
    edit_number_into(std::string_view(digits, kAmountDigits), kAmount, out);
    return kAmount.size();
  }
  // From the last character back: two decimals, the point, then the whole
  // part with a comma before every three digits but the first.
  char backwards[kMostAmountWidth];
  std::size_t n = 0;
  backwards[n++] = static_cast<char>('0' + hundredths % 10);
  backwards[n++] = static_cast<char>('0' + hundredths / 10 % 10);
  backwards[n++] = '.';
  std::uint64_t whole = hundredths / 100;
  for (std::size_t place = 0; whole > 0 || place == 0; ++place, whole /= 10) {
    if (place > 0 && place % 3 == 0) backwards[n++] = ',';
    backwards[n++] = static_cast<char>('0' + whole % 10);
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = backwards[n - 1 - i];
  return n;
}

std::string format_count(std::string_view digits) {
  std::string out(kCountWidth, ' ');
  lay_out_count(digits, out.data());
  return out;
}

std::string format_price(std::string_view digits) {
  std::string out(kPriceWidth, ' ');
  lay_out_price(digits, out.data());
  return out;
}

std::string format_amount(std::uint64_t hundredths) {
  char laid_out[kMostAmountWidth];
  return std::string(laid_out, lay_out_amount(hundredths, laid_out));
}
