#include "tools/amount_text.h"

#include <gtest/gtest.h>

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
