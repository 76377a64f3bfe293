#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/screen.h"

// The screen for tests: a 25 x 80 grid that the operations draw on, and a
// script of keys that the entries consume through the real field editor. An
// entry that finds the script empty stops, as if the terminal had gone, so a
// test never waits.
class FakeScreen final : public Screen {
 public:
  static constexpr int kLines = 25;
  static constexpr int kColumns = 80;
  static constexpr int kScriptEnded = 129;

  FakeScreen();

  // Queues keys as the terminal's bytes stand for them: each printable
  // character for itself, "\n" Enter, "\t" Tab, "\x7f" Backspace, "\x15"
  // Ctrl-U, "\x17" Ctrl-W. The keys of the script arrive kTypingPace apart,
  // as a quick typist's do, and pause() lets time pass before the next one.
  void type(std::string_view keys);
  void press(int key);
  void pause(std::chrono::milliseconds wait) { clock_ += wait; }
  static constexpr std::chrono::milliseconds kTypingPace{100};
  std::size_t keys_left() const { return keys_.size(); }

  // The text at a position (lines and columns from 1), `width` characters.
  std::string text_at(int line, int column, int width) const;
  std::string line(int number) const { return grid_[static_cast<std::size_t>(number - 1)]; }
  // What happened, one entry per operation, such as "field 21,60", and "bell"
  // for each key that a field refused.
  const std::vector<std::string>& events() const { return events_; }
  const std::vector<std::string>& console() const { return console_; }
  int forms_shown() const { return forms_shown_; }
  // Called with each event as it happens, so a test can act in the middle of
  // a dialogue (another program changing the card file, say).
  std::function<void(const std::string& event)> on_event;

  void show_form(const Form& form) override;
  Entry accept_form_range(Form& form, std::size_t first, std::size_t end) override;
  void show_text_at(int line, int column, std::string_view text) override;
  Entry accept_field_at(int line, int column, std::string& field) override;
  void console_line_out(std::string_view text) override;
  Entry console_line_in(std::string& field) override;

 private:
  void draw(int line, int column, std::string_view text);
  void draw_items(const Form& form);
  bool next_key(int& k, FieldEditor::KeyTime& arrived);
  void log(const std::string& event);

  std::vector<std::string> grid_;
  std::deque<std::pair<int, FieldEditor::KeyTime>> keys_;
  FieldEditor::KeyTime clock_{};  // when the last key queued arrives
  std::vector<std::string> events_;
  std::vector<std::string> console_;
  int forms_shown_ = 0;
};
