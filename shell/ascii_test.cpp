/*
 * Checks escaped() over a table of texts, then is_printable_ascii() on values outside its range.
 */
#include "shell/ascii.h"

#include <gtest/gtest.h>

TEST(Ascii, PrintableBytesShowAsTheyAreAndOthersInHex) {
  struct Case {
    std::string_view text;
    const char* shown;
  } const cases[] = {{"", ""},
                     {" 12A~", " 12A~"},
                     {std::string_view("\0\x1F", 2), "\\x00\\x1F"},
                     {"\x7F", "\\x7F"},
                     {"caf\xC3\xA9", "caf\\xC3\\xA9"},  // bytes above 0x7F, whatever char's sign
                     {"\\x", "\\x"}};
  for (const Case& c : cases) EXPECT_EQ(escaped(c.text), c.shown) << c.shown;
  // '\xE9' is -23 where char is signed and 233 where it is not; both must fail.
  EXPECT_FALSE(is_printable_ascii('\xE9'));
  EXPECT_FALSE(is_printable_ascii(0x110000));  // a named key
}
