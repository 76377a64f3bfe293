// Arbitrary bytes from the terminal, decoded as the screen decodes them: ncurses
// with the keypad on reads them from a pipe as from a terminal, and each code
// it gives becomes a key by the screen's own key_of_terminal_code, into the
// fields of a form. Every code gives a key; every field keeps its width, a
// digits field holds only digits once the entry ends, and nothing but
// printable ASCII enters a field.
#include <curses.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/form_fields.h"
#include "shell/curses/curses_screen.h"

namespace {

// One terminal for the whole run: its input is the read end of a pipe.
struct Terminal {
  int feed = -1;
  WINDOW* pad = nullptr;
};

Terminal& terminal() {
  static Terminal t = [] {
    Terminal made;
    int ends[2];
    if (::pipe(ends) != 0) std::abort();
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    FILE* in = ::fdopen(ends[0], "r");
    FILE* out = std::fopen("/dev/null", "w");
    SCREEN* screen = newterm("xterm", out, in);
    if (in == nullptr || out == nullptr || screen == nullptr) std::abort();
    set_term(screen);
    raw();
    noecho();
    nonl();
    set_escdelay(1);
    made.pad = newpad(25, 80);
    if (made.pad == nullptr) std::abort();
    keypad(made.pad, TRUE);
    define_terminal_keys();
    wtimeout(made.pad, 0);
    made.feed = ends[1];
    return made;
  }();
  return t;
}

bool is_key(int k) {
  return is_printable_ascii(k) ||
         std::find(std::begin(fuzz_form::kNamedKeys), std::end(fuzz_form::kNamedKeys), k) !=
             std::end(fuzz_form::kNamedKeys);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Terminal& t = terminal();
  // What a pipe holds at once; a paste longer than that is many such inputs.
  size = std::min<std::size_t>(size, 4096);
  if (size > 0 && ::write(t.feed, data, size) != static_cast<ssize_t>(size)) std::abort();

  fuzz_form::Form form;
  std::vector<std::string>& values = form.values;
  const std::vector<FieldFormat>& formats = form.formats;
  std::vector<EditableField> fields;
  for (std::size_t i = 0; i < values.size(); ++i) fields.push_back({&values[i], formats[i]});
  FieldEditor editor(fields);
  // Every byte written is read back here, so the next input starts afresh.
  for (int code; (code = wgetch(t.pad)) != ERR;) {
    if (code == KEY_RESIZE) continue;
    const int k = key_of_terminal_code(code);
    if (!is_key(k)) std::abort();
    if (editor.press(k, std::chrono::steady_clock::now()) == FieldEditor::Effect::ends_entry) {
      editor.finish();
      editor = FieldEditor(fields);
    }
    if (!editor.empty() && editor.cursor() >= values[editor.field_index()].size()) std::abort();
  }
  editor.finish();
  fuzz_form::check_fields(values);
  return 0;
}
