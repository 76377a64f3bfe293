/*
 * Checks the text of shares and amounts against tables of expected strings, running each amount
 * pair through both layouts of the change.
 */
#include "tools/amount_text.h"

#include <gtest/gtest.h>

// 1 of 2000 is exactly half a tenth and rounds up, 4000 / 4000 = 1; 1 of 2001 falls just short,
// 4001 / 4002 = 0. A whole of 0 must not divide.
TEST(PercentText, OneDecimalRoundedHalfUp) {
  struct Case {
    std::uint64_t part;
    std::uint64_t whole;
    const char* text;
  } const cases[] = {{1, 16, "6.3"},   {1, 3, "33.3"},    {2, 3, "66.7"}, {1, 2000, "0.1"},
                     {1, 2001, "0.0"}, {48, 48, "100.0"}, {0, 0, "0.0"}};
  for (const Case& c : cases) {
    EXPECT_EQ(percent_text(c.part, c.whole), c.text) << c.part << " of " << c.whole;
  }
}

TEST(AmountText, TheToolWritesTheZeroBeforeThePointAndASignOnEveryChange) {
  struct Case {
    std::uint64_t before;
    std::uint64_t after;
    // Only `after` is printed here, so `before` matters to the two change columns alone.
    const char* amount;  // of `after`
    const char* change;
    const char* csv_change;
  } const cases[] = {
      {0, 0, "0.00", "+0.00", "0.00"},
      {100, 50, "0.50", "-0.50", "-0.50"},
      {5, 123456789, "1,234,567.89", "+1,234,567.84", "1234567.84"},
      {123456789, 100, "1.00", "-1,234,566.89", "-1234566.89"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(amount_text(c.after), c.amount);
    EXPECT_EQ(change_text(c.before, c.after, false), c.change);
    EXPECT_EQ(change_text(c.before, c.after, true), c.csv_change);
  }
}
