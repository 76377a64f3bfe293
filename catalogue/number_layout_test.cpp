/*
 * Checks the printed layouts of counts, prices and amounts against exact strings, from zero up to
 * the largest 64-bit amount.
 */
#include "catalogue/number_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The buffer starts as question marks, so a column the layout fails to write shows up in the
// comparison.
std::string count(std::string_view digits) {
  std::string out(kCountWidth, '?');
  lay_out_count(digits, out.data());
  return out;
}

std::string price(std::string_view digits) {
  std::string out(kPriceWidth, '?');
  lay_out_price(digits, out.data());
  return out;
}

// The returned width sets the string's length, so a wrong width fails the test as well as a wrong
// character.
std::string amount(std::uint64_t hundredths) {
  char laid_out[kMostAmountWidth];
  return {laid_out, lay_out_amount(hundredths, laid_out)};
}

}  // namespace

TEST(NumberLayout, CountsPricesAndAmounts) {
  EXPECT_EQ(count("000"), "  0");
  EXPECT_EQ(count("007"), "  7");
  EXPECT_EQ(count("040"), " 40");
  EXPECT_EQ(count("100"), "100");
  // A price may lose all its whole digits, whereas a count of zero keeps its last one.
  EXPECT_EQ(price("000000"), "    .00");
  EXPECT_EQ(price("001250"), "  12.50");
  EXPECT_EQ(price("999999"), "9999.99");
  struct Case {
    std::uint64_t hundredths;
    const char* printed;
  } amounts[] = {
      {1234567, "12,345.67"},
      {123456, " 1,234.56"},
      {12345, "   123.45"},
      {5, "      .05"},
      {0, "      .00"},
      {3750, "    37.50"},
      {375, "     3.75"},
      {9999999, "99,999.99"},
      // Amounts beyond the pattern are printed in full, never cut.
      {10000000, "100,000.00"},
      {10999989, "109,999.89"},     // 11 copies at 9999.99
      {998999001, "9,989,990.01"},  // 999 copies at 9999.99
      {10000199, "100,001.99"},     // 99,999.99 and 2.00
      {123456789012, "1,234,567,890.12"},
      {UINT64_MAX, "184,467,440,737,095,516.15"},  // the widest there is
  };
  for (const Case& c : amounts) EXPECT_EQ(amount(c.hundredths), c.printed) << c.hundredths;
}
