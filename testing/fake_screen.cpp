/*
 * Stands in for the terminal in memory. Keys queued by type() and press() wait with their arrival
 * times until an entry takes them in order through next_key(), so a script has to be queued before
 * the entry that reads it, or from on_event while it runs. Drawing goes into a grid of characters,
 * console lines into a separate list, and every screen operation passes through log().
 */
#include "testing/fake_screen.h"

#include <tuple>

#include "shell/keys.h"

FakeScreen::FakeScreen() : grid_(kLines, std::string(kColumns, ' ')) {}

void FakeScreen::type(std::string_view keys) {
  for (char c : keys) press(key::from_byte(static_cast<unsigned char>(c)));
}

void FakeScreen::press(int key) {
  // The clock moves before the key is queued, so a pause adds to the pace: after pause(500ms) the
  // next key arrives 600 ms after the last.
  clock_ += kTypingPace;
  keys_.emplace_back(key, clock_);
}

std::string FakeScreen::text_at(int line, int column, int width) const {
  return grid_[static_cast<std::size_t>(line - 1)].substr(static_cast<std::size_t>(column - 1),
                                                          static_cast<std::size_t>(width));
}

void FakeScreen::draw(int line, int column, std::string_view text) {
  if (line < 1 || line > kLines || column < 1) return;
  std::string& row = grid_[static_cast<std::size_t>(line - 1)];
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t at = static_cast<std::size_t>(column - 1) + i;
    // Text is clipped at the right edge, not wrapped: "abcd" at column 79 leaves only "ab".
    if (at >= row.size()) break;
    row[at] = text[i];
  }
}

void FakeScreen::draw_items(const Form& form) {
  for (const FormItem& item : form.items()) draw(item.line, item.column, item.content);
}

bool FakeScreen::next_key(int& k, FieldEditor::KeyTime& arrived) {
  if (keys_.empty()) return false;
  std::tie(k, arrived) = keys_.front();
  keys_.pop_front();
  return true;
}

void FakeScreen::log(const std::string& event) {
  // Stored before the callback runs, so on_event already finds this event in events().
  events_.push_back(event);
  if (on_event) on_event(event);
}

void FakeScreen::show_form(const Form& form) {
  for (std::string& row : grid_) row.assign(kColumns, ' ');
  console_.clear();
  draw_items(form);
  ++forms_shown_;
  log("form");
}

Entry FakeScreen::accept_form_range(Form& form, std::size_t first, std::size_t end) {
  log("accept " + std::to_string(first) + ".." + std::to_string(end));
  FieldEditor editor(editable_fields(form, first, end));
  int k = 0;
  for (FieldEditor::KeyTime arrived;;) {
    // Stopping here skips finish(), but the fields keep what the keys so far have done to them.
    if (!next_key(k, arrived)) return Entry::stopped(kScriptEnded);
    const FieldEditor::Effect effect = editor.press(k, arrived);
    if (effect == FieldEditor::Effect::refused) log("bell");
    draw_items(form);
    if (effect == FieldEditor::Effect::ends_entry) break;
  }
  editor.finish();
  draw_items(form);
  return Entry::taken();
}

void FakeScreen::show_text_at(int line, int column, std::string_view text) {
  // Logged before drawing, so on_event still sees the old grid; show_form() logs after it has
  // drawn.
  log("text " + std::to_string(line) + "," + std::to_string(column) + " " + std::string(text));
  draw(line, column, text);
}

Entry FakeScreen::accept_field_at(int line, int column, std::string& field) {
  log("field " + std::to_string(line) + "," + std::to_string(column));
  FieldEditor editor({{&field, FieldFormat::characters}});
  int k = 0;
  for (FieldEditor::KeyTime arrived;;) {
    if (!next_key(k, arrived)) return Entry::stopped(kScriptEnded);
    const FieldEditor::Effect effect = editor.press(k, arrived);
    if (effect == FieldEditor::Effect::refused) log("bell");
    draw(line, column, field);
    if (effect == FieldEditor::Effect::ends_entry) return Entry::taken();
  }
}

void FakeScreen::console_line_out(std::string_view text) {
  log("console " + std::string(text));
  console_.emplace_back(text);
}

Entry FakeScreen::console_line_in(std::string& field) {
  log("console in");
  // Typing goes into a local string, so a script that runs out leaves `field` untouched.
  std::string typed;
  int k = 0;
  for (FieldEditor::KeyTime arrived;;) {
    if (!next_key(k, arrived)) return Entry::stopped(kScriptEnded);
    if (edit_console_line(typed, k, kColumns)) break;
  }
  console_.push_back(typed);
  keep_console_line(field, typed);
  return Entry::taken();
}
