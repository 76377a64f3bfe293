#include "tools/edition.h"

#include <gtest/gtest.h>

TEST(Edition, OnlyWellFormedUtf8WithoutControlsFitsOnALine) {
  struct Case {
    std::string edition;
    const char* fault;
  } const cases[] = {
      {"Spring 1950", ""},
      {"1950 \xC3\xA9\xE2\x82\xAC\xF0\x9F\x83\x8F", ""},  // 2, 3 and 4 bytes
      {"\xF4\x8F\xBF\xBF", ""},                           // U+10FFFF, the last
      {"\xC0\xAF", "is not UTF-8"},                       // overlong '/'
      {"\xE0\x80\xAF", "is not UTF-8"},                   // overlong '/'
      {"\xF0\x82\x82\xAC", "is not UTF-8"},               // overlong U+20AC
      {"\xED\xA0\x80", "is not UTF-8"},                   // a surrogate
      {"\xF4\x90\x80\x80", "is not UTF-8"},               // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", "is not UTF-8"},           // a five-byte form
      {"1950 \xE2\x82", "is not UTF-8"},                  // cut short
      {"\x80", "is not UTF-8"},                           // a continuation alone
      {"\t\xFF", "holds a control character"},            // the first fault is named
      {"\xFF\t", "is not UTF-8"},
      {"\xC2\x9F", "holds a control character"},  // U+009F, a C1 control
      {"\x7F", "holds a control character"},
      // Format characters at the edges of the planes they lie in, and the
      // unassigned U+2065 between two runs of them, which is not one.
      {"1950 \xF3\xA0\x80\x81",
       "holds an invisible format character (such as a direction "
       "mark or a zero-width space)"},  // U+E0001, a language tag
      {"\xF0\x93\x90\xB0",
       "holds an invisible format character (such as a direction mark or "
       "a zero-width space)"},  // U+13430
      {"1950\xE2\x81\xA5", ""},
      {"\xE3\x80\x80 ", "is blank"},  // an ideographic space and a space
  };
  for (const Case& c : cases) EXPECT_EQ(edition_fault(c.edition), c.fault) << c.edition;
}

TEST(Edition, CharacterCountCountsCharactersNotBytes) {
  EXPECT_EQ(character_count(""), 0u);
  EXPECT_EQ(character_count("Spring"), 6u);
  EXPECT_EQ(character_count("\xC3\xA9t\xC3\xA9 \xF0\x9F\x83\x8F"), 5u);
}

TEST(Edition, ARowOfACommandIsAnEditionThatFitsOnALine) {
  const std::string long_name(100, 'x');
  struct Case {
    std::string name;
    std::string edition;
  } const cases[] = {
      {"old.csv", "load of old.csv"},
      {"a\tb\xE2\x80\x8B"
       "c",
       "load of a?b?c"},                    // a control and a zero-width space
      {"caf\xE9.csv", "load of caf?.csv"},  // not UTF-8
      {std::string(72, 'x'), "load of " + std::string(72, 'x')},
      {long_name, "load of " + std::string(69, 'x') + "..."},
      {std::string(71, 'x') + "\xC3\xA9\xC3\xA9", "load of " + std::string(69, 'x') + "..."},
  };
  for (const Case& c : cases) {
    const std::string edition = row_edition("load of ", c.name);
    EXPECT_EQ(edition, c.edition) << c.name;
    EXPECT_EQ(edition_fault(edition), "") << c.name;
  }
}
