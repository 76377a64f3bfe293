#pragma once

#include <memory>
#include <string>

#include "shell/screen.h"

// How the screen decodes what the terminal sends, for the screen and its
// fuzzer alike. With the keypad of a window on, ncurses turns the bytes of a
// function key into one code, by the terminal's terminfo and the keys that
// define_terminal_keys() adds (the cursor keys as CSI sequences, which many
// terminals send whatever mode they were asked for); key_of_terminal_code
// gives the key of the editor (shell/keys.h) that a code of wgetch stands
// for: a named key, a printable ASCII character, or key::other.
void define_terminal_keys();
int key_of_terminal_code(int code);

// The screen on the terminal, through ncurses. The system's screen of 25 lines
// of 80 columns is kept in a pad and shown in whatever part of it the terminal
// can hold; a terminal smaller than 21 x 63 gets a notice until it grows.
// Ctrl-C, SIGINT, SIGTERM and SIGHUP stop the entry that is waiting, notice or
// not, so that the run ends on its normal path. A key that a field refuses
// rings the bell. The destructor restores the terminal.
class CursesScreen final : public Screen {
 public:
  static constexpr int kMinLines = 21;
  static constexpr int kMinColumns = 63;

  // Takes over the terminal of standard input and output; nullptr, with the
  // reason in `error`, when it cannot, or when it cannot place the cursor.
  static std::unique_ptr<CursesScreen> open(std::string& error);
  ~CursesScreen() override;
  CursesScreen(const CursesScreen&) = delete;
  CursesScreen& operator=(const CursesScreen&) = delete;

  void show_form(const Form& form) override;
  Entry accept_form_range(Form& form, std::size_t first, std::size_t end) override;
  void show_text_at(int line, int column, std::string_view text) override;
  Entry accept_field_at(int line, int column, std::string& field) override;
  void console_line_out(std::string_view text) override;
  Entry console_line_in(std::string& field) override;

 private:
  struct Curses;  // the ncurses screen and pad, known only to the source
  explicit CursesScreen(std::unique_ptr<Curses> curses);

  // The next key, or a negative number: minus the exit status of a stop.
  // The time it was read from the terminal goes to key_arrived_.
  int next_key();
  void refresh_view(bool full = false);
  bool fits() const;
  void draw(int line, int column, std::string_view text, bool underlined);
  void place_cursor(int line, int column);
  void next_console_line();

  std::unique_ptr<Curses> curses_;
  int console_row_;  // pad row of the console cursor, from 0
  bool console_active_ = false;
  FieldEditor::KeyTime key_arrived_{};
};
