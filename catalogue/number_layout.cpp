#include "catalogue/number_layout.h"

#include "shell/number_pattern.h"

namespace {

constexpr std::string_view kCount = "ZZ9";
constexpr std::string_view kPrice = "ZZZZ.99";
constexpr std::string_view kAmount = "ZZ,ZZZ.99";
constexpr std::size_t kAmountDigits = 7;
constexpr std::uint64_t kLargestInPattern = 9'999'999;
// The same pattern widened to the 20 digits of the largest amount there is.
constexpr std::string_view kWidestAmount = "ZZZ,ZZZ,ZZZ,ZZZ,ZZZ,ZZZ.99";
constexpr std::size_t kWidestAmountDigits = 20;

static_assert(kCount.size() == kCountWidth && kPrice.size() == kPriceWidth);
static_assert(kWidestAmount.size() == kMostAmountWidth);

}  // namespace

void lay_out_count(std::string_view digits, char* out) { edit_number_into(digits, kCount, out); }

void lay_out_price(std::string_view digits, char* out) { edit_number_into(digits, kPrice, out); }

std::size_t lay_out_amount(std::uint64_t hundredths, char* out) {
  if (hundredths <= kLargestInPattern) {
    char digits[kAmountDigits];
    write_digits(hundredths, kAmountDigits, digits);
    edit_number_into(std::string_view(digits, kAmountDigits), kAmount, out);
    return kAmount.size();
  }
  // Beyond the pattern the whole part has a digit that is not zero, so the
  // widest layout without its leading spaces is the amount in full.
  char digits[kWidestAmountDigits];
  write_digits(hundredths, kWidestAmountDigits, digits);
  char widest[kMostAmountWidth];
  edit_number_into(std::string_view(digits, kWidestAmountDigits), kWidestAmount, widest);
  const std::string_view laid_out(widest, kMostAmountWidth);
  const std::string_view amount = laid_out.substr(laid_out.find_first_not_of(' '));
  amount.copy(out, amount.size());
  return amount.size();
}
