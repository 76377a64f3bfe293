/*
 * Checks three conversions between numbers and fixed-width fields with tables of cases: digits
 * edited through a pattern, an edited field read back as a number, and a number cut to a count of
 * digits.
 */
#include "shell/number_pattern.h"

#include <gtest/gtest.h>

TEST(NumberPattern, EditsDigitsByPattern) {
  // One digit stands for each Z or 9: 001250 by ZZZZ.99 turns two leading zeros into spaces and
  // fills seven columns.
  struct Case {
    const char* digits;
    const char* pattern;
    const char* shown;
  } cases[] = {
      {"000", "ZZ9", "  0"},
      {"042", "ZZ9", " 42"},
      {"007", "ZZ9", "  7"},
      {"100", "ZZ9", "100"},
      {"001250", "ZZZZ.99", "  12.50"},
      {"000000", "ZZZZ.99", "    .00"},
      {"999999", "ZZZZ.99", "9999.99"},
      {"000005", "ZZZZ.99", "    .05"},
      {"1234567", "ZZ,ZZZ.99", "12,345.67"},
      {"0123456", "ZZ,ZZZ.99", " 1,234.56"},
      {"0012345", "ZZ,ZZZ.99", "   123.45"},
      {"0000005", "ZZ,ZZZ.99", "      .05"},
      {"0100000", "ZZ,ZZZ.99", " 1,000.00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(edit_number(c.digits, c.pattern), c.shown) << c.digits << " by " << c.pattern;
  }
}

TEST(NumberPattern, ReadsEditedFieldBackByItsDigits) {
  // Reading ends at the point, but passes over spaces and a minus sign.
  struct Case {
    const char* field;
    std::uint64_t value;
  } cases[] = {
      {"  5", 5}, {"1 5", 15}, {"1.9", 1}, {"-55", 55},     {"   ", 0},
      {"abc", 0}, {" 42", 42}, {"7  ", 7}, {"  12.50", 12},
  };
  for (const Case& c : cases) EXPECT_EQ(read_back_number(c.field), c.value) << c.field;
}

TEST(NumberPattern, ToDigitsKeepsTheLowestDigits) {
  EXPECT_EQ(to_digits(5, 3), "005");
  EXPECT_EQ(to_digits(0, 3), "000");
  EXPECT_EQ(to_digits(1234, 3), "234");
}
