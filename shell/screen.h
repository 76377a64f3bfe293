#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "shell/field_editor.h"
#include "shell/form.h"

// How an entry ended: taken from the user, or stopped because the run has to
// end (Ctrl-C, a termination signal, the terminal gone). A stopped entry
// carries the exit status of the run.
class Entry {
 public:
  static Entry taken() { return Entry(-1); }
  static Entry stopped(int exit_status) { return Entry(exit_status); }

  bool ok() const { return exit_status_ < 0; }
  int exit_status() const { return exit_status_; }

 private:
  explicit Entry(int exit_status) : exit_status_(exit_status) {}
  int exit_status_;
};

inline constexpr int kMessageLine = 21;
inline constexpr int kMessageColumn = 40;
inline constexpr int kAnswerColumn = 60;

// The one text screen and keyboard of the system. Programs speak only to this
// interface; lines and columns count from 1.
class Screen {
 public:
  virtual ~Screen() = default;

  // Clears the screen and draws every item of the form.
  virtual void show_form(const Form& form) = 0;
  // Lets the user edit the update items from `first` up to, not including,
  // `end`; the other items are neither edited nor changed.
  [[nodiscard]] virtual Entry accept_form_range(Form& form, std::size_t first, std::size_t end) = 0;
  [[nodiscard]] Entry accept_form(Form& form) { return accept_form_range(form, 0, form.size()); }

  // Writes a text at a position; only the positions it covers change.
  virtual void show_text_at(int line, int column, std::string_view text) = 0;
  // Lets the user type into a field of field.size() characters at a position.
  [[nodiscard]] virtual Entry accept_field_at(int line, int column, std::string& field) = 0;
  // Tells the user something on the message line and waits for an entry.
  [[nodiscard]] Entry message_and_pause(std::string_view text);

  // Writes a plain line at the cursor and moves to the start of the next line.
  virtual void console_line_out(std::string_view text) = 0;
  // Reads one typed line; its first field.size() characters go into the field.
  [[nodiscard]] virtual Entry console_line_in(std::string& field) = 0;
};

// The update items of a form range as fields for the editor.
std::vector<EditableField> editable_fields(Form& form, std::size_t first, std::size_t end);

// Applies one key to a console line being typed, whose cursor is at its end:
// printable characters are appended (up to `limit`), Backspace removes the
// last one, Ctrl-U clears the line, Ctrl-W erases the word before the cursor
// with the spaces after it. Returns true on Enter.
bool edit_console_line(std::string& line, int key, std::size_t limit);

// What console_line_in keeps of a typed line: its first field.size()
// characters, padded with spaces.
void keep_console_line(std::string& field, const std::string& line);
