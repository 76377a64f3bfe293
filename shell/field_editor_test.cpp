#include "shell/field_editor.h"

#include <gtest/gtest.h>

#include "shell/keys.h"

namespace {

// In a list of keys: two seconds pass before the next key. The others come a
// tenth of a second apart, at typing speed.
constexpr int kPause = -1;

struct Editing {
  std::vector<std::string> values;
  std::vector<FieldFormat> formats;
  int refused = 0;  // keys the screen would ring the bell for

  // Types the keys into the fields; returns whether Enter ended the entry.
  bool run(const std::vector<int>& keys) {
    std::vector<EditableField> fields;
    for (std::size_t i = 0; i < values.size(); ++i) fields.push_back({&values[i], formats[i]});
    FieldEditor editor(fields);
    FieldEditor::KeyTime arrived{};
    for (int k : keys) {
      if (k == kPause) {
        arrived += std::chrono::seconds(2);
        continue;
      }
      arrived += std::chrono::milliseconds(100);
      const FieldEditor::Effect effect = editor.press(k, arrived);
      if (effect == FieldEditor::Effect::refused) ++refused;
      if (effect == FieldEditor::Effect::ends_entry) {
        editor.finish();
        return true;
      }
    }
    return false;
  }
};

std::vector<int> keys(std::string_view typed) {
  std::vector<int> out;
  for (char c : typed) {
    if (c == '\n') {
      out.push_back(key::enter);
    } else if (c == '\t') {
      out.push_back(key::tab);
    } else {
      out.push_back(static_cast<unsigned char>(c));
    }
  }
  return out;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(FieldEditor, FirstCharacterReplacesTheValueShown) {
  Editing menu{{"00", " "}, {FieldFormat::digits, FieldFormat::characters}};
  ASSERT_TRUE(menu.run(keys("01A\n")));  // the full team field skips to the option
  EXPECT_EQ(menu.values[0], "01");
  EXPECT_EQ(menu.values[1], "A");

  Editing count{{"  3"}, {FieldFormat::pattern}};
  ASSERT_TRUE(count.run(keys("7\n")));
  EXPECT_EQ(count.values[0], "7  ");
}

TEST(FieldEditor, EnterAloneKeepsEveryValue) {
  Editing e{{"00", " "}, {FieldFormat::digits, FieldFormat::characters}};
  ASSERT_TRUE(e.run(keys("\n")));
  EXPECT_EQ(e.values[0], "00");
  EXPECT_EQ(e.values[1], " ");
}

TEST(FieldEditor, DigitsFieldsTakeOnlyDigitsAndAreRightAligned) {
  struct Case {
    std::vector<int> keys;
    const char* result;
    int refused = 0;
  } cases[] = {
      {keys("36\n"), "036"},
      {keys("a3b6!\n"), "036", 3},  // each refused character rings the bell
      {keys("12A\n"), "012", 1},
      {std::vector<int>{key::del, key::del, key::del, key::enter}, "000"},  // emptied
      {keys("1") + std::vector<int>{key::backspace} + keys("\n"), "000"},
      {keys("12345\n"), "125"},  // a full last field keeps its cursor on the last digit
      // Backspace on the last digit of a full field takes that digit back.
      {keys("123") + std::vector<int>{key::backspace} + keys("\n"), "012"},
      {keys("123") + std::vector<int>{key::backspace, key::backspace} + keys("\n"), "001"},
  };
  for (const Case& c : cases) {
    Editing e{{"000"}, {FieldFormat::digits}};
    ASSERT_TRUE(e.run(c.keys));
    EXPECT_EQ(e.values[0], c.result);
    EXPECT_EQ(e.refused, c.refused) << c.result;
  }
}

TEST(FieldEditor, MovesAndEditsInsideAField) {
  struct Case {
    std::vector<int> keys;
    const char* result;
    const char* value = "abc";
  } cases[] = {
      // A key that moves first keeps the value and overwrites at the cursor.
      {std::vector<int>{key::right} + keys("X\n"), "aXc"},
      {std::vector<int>{key::end} + keys("Z\n"), "abZ"},
      {std::vector<int>{key::end, key::home} + keys("Q\n"), "Qbc"},
      {std::vector<int>{key::right, key::backspace, key::enter}, "bc "},
      {std::vector<int>{key::del, key::enter}, "bc "},
      {std::vector<int>{key::left, key::left} + keys("Y\n"), "Ybc"},
      {keys(" \n"), "   "},  // a space typed first clears the field
      // The cursor never passes the end of the text: what is typed stays left-aligned.
      {std::vector<int>{key::right, key::right} + keys("RC\n"), "RC  ", "    "},
      {std::vector<int>{key::end, key::right} + keys("RC\n"), "RC  ", "    "},
      {std::vector<int>{key::right, key::right, key::right} + keys("X\n"), "abX ", "ab  "},
      // Backspace on the last character of a full field takes that character back.
      {std::vector<int>{key::right, key::right, key::backspace, key::enter}, "ab "},
      {keys("Y") + std::vector<int>{key::backspace, key::enter}, " ", "N"},
      {keys("RCXY") + std::vector<int>{key::backspace, key::backspace} + keys("\n"), "RC  ",
       "    "},
  };
  for (const Case& c : cases) {
    Editing e{{c.value}, {FieldFormat::characters}};
    ASSERT_TRUE(e.run(c.keys));
    EXPECT_EQ(e.values[0], c.result) << c.value;
    EXPECT_EQ(e.refused, 0);
  }
}

TEST(FieldEditor, TabRightAfterAFieldFilledItselfDoesNotMoveAgain) {
  const std::vector<int> tab{key::tab};
  const std::vector<int> right{key::right};
  const std::vector<int> down{key::down};
  const std::vector<int> back_tab{key::back_tab};
  const std::vector<int> pause{kPause};
  const std::vector<FieldFormat> counts{FieldFormat::pattern, FieldFormat::pattern,
                                        FieldFormat::characters};
  const std::vector<FieldFormat> card_key{FieldFormat::digits, FieldFormat::characters};
  const std::vector<FieldFormat> menu{FieldFormat::digits, FieldFormat::characters};
  struct Case {
    std::vector<FieldFormat> formats;
    std::vector<std::string> shown;
    std::vector<int> keys;
    std::vector<std::string> result;
  } cases[] = {
      // Held, Tab, wanted, Tab, answer: the same fields whatever the widths.
      {counts, {"  9", "  0", "Y"}, keys("5\t100\tY\n"), {"5  ", "100", "Y"}},
      {counts, {"  9", "  0", "Y"}, keys("100\t5\tY\n"), {"100", "5  ", "Y"}},
      {counts, {"  9", "  0", " "}, keys("1\t2\tY\n"), {"1  ", "2  ", "Y"}},
      {counts, {"  9", "  0", " "}, keys("12\t34\tY\n"), {"12 ", "34 ", "Y"}},
      {counts, {"  9", "  0", " "}, keys("123\t456\tY\n"), {"123", "456", "Y"}},
      {counts,
       {"  9", "  0", " "},
       keys("100") + down + keys("5") + down + keys("Y\n"),
       {"100", "5  ", "Y"}},
      // Only the one Tab is taken; any other key in between ends the rule.
      {counts, {"  9", "  0", " "}, keys("100\t\tN\n"), {"100", "  0", "N"}},
      {counts, {"  9", "  0", " "}, keys("100") + right + keys("\tN\n"), {"100", "  0", "N"}},
      {counts, {"  9", "  0", " "}, keys("100") + back_tab + keys("7\n"), {"7  ", "  0", " "}},
      // A Tab after a pause is the user's own, and moves on as any Tab does.
      {counts, {"  9", "  0", "Y"}, keys("123") + pause + keys("\tN\n"), {"123", "  0", "N"}},
      {counts, {"  9", "  0", " "}, keys("1") + pause + keys("\t2\tY\n"), {"1  ", "2  ", "Y"}},
      // Neither end wraps round: the answer keeps what is typed after a Tab too many.
      {counts, {"  9", "  0", " "}, keys("5\t6\tY\t\tN\n"), {"5  ", "6  ", "N"}},
      {counts, {"  9", "  0", " "}, back_tab + keys("4\n"), {"4  ", "  0", " "}},
      {card_key, {"000", " "}, keys("012\tA\n"), {"012", "A"}},
      {card_key, {"000", " "}, keys("012A\n"), {"012", "A"}},
      {card_key, {"000", " "}, keys("12\tA\n"), {"012", "A"}},
      {menu, {"00", " "}, keys("01\tA\n"), {"01", "A"}},
      {menu, {"00", " "}, keys("01A\n"), {"01", "A"}},
      {menu, {"00", " "}, keys("1\tA\n"), {"01", "A"}},
  };
  for (const Case& c : cases) {
    Editing e{c.shown, c.formats};
    ASSERT_TRUE(e.run(c.keys));
    EXPECT_EQ(e.values, c.result) << c.result[0] << "|" << c.result[1];
    EXPECT_EQ(e.refused, 0) << c.result[0] << "|" << c.result[1];
  }
}

TEST(FieldEditor, OnlyAFieldThatFoldsToUpperCaseChangesTheLettersTyped) {
  const struct {
    bool folds;
    const char* typed;
    const char* result;
  } cases[] = {{true, "a\n", "A"}, {true, "z\n", "Z"},  {true, "B\n", "B"}, {true, "~\n", "~"},
               {true, "1\n", "1"}, {false, "a\n", "a"}, {false, "y\n", "y"}};
  for (const auto& c : cases) {
    std::string value = " ";
    FieldEditor editor({{&value, FieldFormat::characters, c.folds}});
    for (int k : keys(c.typed)) editor.press(k, FieldEditor::KeyTime{});
    EXPECT_EQ(value, c.result) << c.typed << c.folds;
  }
}

TEST(FieldEditor, KeysThatMeanNothingChangeNothing) {
  Editing e{{"00", "Q"}, {FieldFormat::digits, FieldFormat::characters}};
  EXPECT_FALSE(e.run({key::other, 0x1B, 0x07, 0xE9, 0x263A, key::other}));
  EXPECT_EQ(e.values[0], "00");
  EXPECT_EQ(e.values[1], "Q");
  EXPECT_EQ(e.refused, 0);  // only a character that a field refuses rings the bell
  Editing none{{}, {}};
  EXPECT_FALSE(none.run(keys("abc")));
  EXPECT_TRUE(none.run(keys("\n")));
}
