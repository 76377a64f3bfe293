/*
 * Drives a FakeScreen with keys queued by type() and checks what callers of Screen rely on: where
 * text lands, how a typed line is edited and kept, and which form items an entry may change. The
 * keys have to be queued before the call that reads them, and a newline ends each entry. The
 * results are then read from the field, the form, the shown text or the list of events.
 */
#include <gtest/gtest.h>

#include "shell/keys.h"
#include "testing/fake_screen.h"

TEST(Screen, MessageAndPauseWriteAtTheMessageLineAndWaitAtColumnSixty) {
  FakeScreen screen;
  // The longer old text shows which columns the message touches: NOT FOUND covers 40 to 48, and
  // the old text stays from 49 on.
  screen.show_text_at(21, 40, "INVALID SPECIAL CODE");
  screen.type("xyz\n");
  ASSERT_TRUE(screen.message_and_pause("NOT FOUND").ok());
  // Only the positions that the new text covers change; the pause's entry
  // stands at column 60.
  EXPECT_EQ(screen.text_at(21, 40, 20), "NOT FOUNDPECIAL CODE");
  EXPECT_EQ(screen.events().back(), "field 21,60");
}

TEST(Screen, ConsoleLineInKeepsTheFirstCharactersOfTheLine) {
  const std::pair<const char*, const char*> cases[] = {{"abc\n", "a"}, {"\n", " "}, {"  z\n", " "}};
  for (const auto& [typed, kept] : cases) {
    FakeScreen screen;
    screen.type(typed);
    std::string field = "?";
    ASSERT_TRUE(screen.console_line_in(field).ok());
    EXPECT_EQ(field, kept) << typed;
  }
}

TEST(Screen, ConsoleLineInTakesTheUsualLineEditing) {
  // "\x7f" is Backspace, "\x15" Ctrl-U, "\x17" Ctrl-W.
  const std::pair<const char*, const char*> cases[] = {
      {"x\x7fy\n", "y"},           {"a\x7f\x7f\x7f\n", ""},     {"abc def\x15z\n", "z"},
      {"abc def\x17x\n", "abc x"}, {"abc def  \x17\n", "abc "}, {"one two\x17\x17three\n", "three"},
      {"  lead\x17\n", "  "},      {"\x17\x15\x7f\n", ""},      {"word\x17\x17\x17\n", ""},
  };
  for (const auto& [typed, kept] : cases) {
    FakeScreen screen;
    screen.type(typed);
    // The question marks would show through if the rest of the field were not filled with spaces.
    std::string field(10, '?');
    ASSERT_TRUE(screen.console_line_in(field).ok());
    EXPECT_EQ(field, (std::string(kept) + std::string(10, ' ')).substr(0, 10)) << typed;
  }
}

TEST(Screen, AcceptRangeLeavesUpdateItemsOutsideItAlone) {
  Form form({update_item(1, 1, 3, FieldFormat::digits), text_item(1, 5, "-"),
             update_item(1, 7, 2, FieldFormat::characters)});
  form.set(0, "000");
  form.set(2, "ab");
  FakeScreen screen;
  screen.type("7\n");
  // Item 1 is plain text, so the range offers item 2 alone; the typed 7 replaces all of "ab" and
  // is padded to width 2.
  ASSERT_TRUE(screen.accept_form_range(form, 1, 3).ok());
  EXPECT_EQ(form.content(0), "000");
  EXPECT_EQ(form.content(2), "7 ");
  screen.type("\n");
  ASSERT_TRUE(screen.accept_form_range(form, 0, 1).ok());  // the value shown comes back
  EXPECT_EQ(form.content(0), "000");
  screen.type(" \n");  // a characters field of width 1 cleared gives a space
  Form one({update_item(1, 1, 1, FieldFormat::characters)});
  one.set(0, "Y");
  ASSERT_TRUE(screen.accept_form(one).ok());
  EXPECT_EQ(one.content(0), " ");
}

TEST(Screen, KeyThatAFieldRefusesRingsTheBellAndChangesNothing) {
  Form form({update_item(5, 9, 3, FieldFormat::digits)});
  form.set(0, "000");
  FakeScreen screen;
  screen.type("12A\n");
  ASSERT_TRUE(screen.accept_form(form).ok());
  // The two accepted digits are stored at the right with a zero before them, while the refused A
  // leaves only a bell among the events.
  EXPECT_EQ(form.content(0), "012");
  EXPECT_EQ(screen.events(), (std::vector<std::string>{"accept 0..1", "bell"}));
  std::string code(4, ' ');
  screen.type("12A\n");  // a characters field takes every printable character
  ASSERT_TRUE(screen.accept_field_at(21, 60, code).ok());
  EXPECT_EQ(code, "12A ");
  EXPECT_EQ(screen.events().back(), "field 21,60");
}
