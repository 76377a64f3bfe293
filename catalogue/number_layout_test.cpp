#include "shell/number_layout.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(NumberLayout, CountsPricesAndAmounts) {
  EXPECT_EQ(format_count("000"), "  0");
  EXPECT_EQ(format_count("007"), "  7");
  EXPECT_EQ(format_count("040"), " 40");
  EXPECT_EQ(format_count("100"), "100");
  EXPECT_EQ(format_price("000000"), "    .00");
  EXPECT_EQ(format_price("001250"), "  12.50");
  EXPECT_EQ(format_price("999999"), "9999.99");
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
      {10999989, "109,999.89"},     // 11 copies at 9999.99
      {998999001, "9,989,990.01"},  // 999 copies at 9999.99
      {10000199, "100,001.99"},     // 99,999.99 and 2.00
      {123456789012, "1,234,567,890.12"},
      {UINT64_MAX, "184,467,440,737,095,516.15"},  // the widest there is
  };
  for (const Case& c : amounts) EXPECT_EQ(format_amount(c.hundredths), c.printed) << c.hundredths;
}
