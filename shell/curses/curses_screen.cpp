#include "shell/curses/curses_screen.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "shell/keys.h"
#include "shell/stop.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

namespace {

constexpr int kPadLines = 25;
constexpr int kPadColumns = 80;
constexpr int kConsoleTop = 21;  // console lines go below the message line
constexpr int kPollMs = 100;
// How long the bytes of one key may straggle in over a slow link. Escape
// itself means nothing here, so waiting for the rest costs nothing.
constexpr int kEscapeDelayMs = 200;

extern "C" void on_stop_signal(int signal_number) { stop::request(signal_number); }

void catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a waiting read returns at once
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

// Ctrl-C is a signal even while the screen is raw, so that it also stops a
// wait that reads no key (a lock held by another program). Ctrl-\ and Ctrl-Z
// stay plain keys. The mode becomes the program mode that ncurses restores.
void ctrl_c_as_signal() {
  termios mode{};
  if (tcgetattr(STDIN_FILENO, &mode) != 0) return;
  mode.c_lflag |= ISIG;
  mode.c_cc[VINTR] = 0x03;
  mode.c_cc[VQUIT] = _POSIX_VDISABLE;
  mode.c_cc[VSUSP] = _POSIX_VDISABLE;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0) def_prog_mode();
}

bool terminal_gone() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int map_function_key(int k) {
  switch (k) {
    case KEY_ENTER:
      return key::enter;
    case KEY_BTAB:
      return key::back_tab;
    case KEY_UP:
      return key::up;
    case KEY_DOWN:
      return key::down;
    case KEY_LEFT:
      return key::left;
    case KEY_RIGHT:
      return key::right;
    case KEY_HOME:
      return key::home;
    case KEY_END:
      return key::end;
    case KEY_BACKSPACE:
      return key::backspace;
    case KEY_DC:
      return key::del;
    default:
      return key::other;
  }
}

// Hands a key to the editor, rings the bell for a key that a field refuses;
// true when the key ends the entry.
bool apply(FieldEditor& editor, int k, FieldEditor::KeyTime arrived) {
  const FieldEditor::Effect effect = editor.press(k, arrived);
  if (effect == FieldEditor::Effect::refused) beep();
  return effect == FieldEditor::Effect::ends_entry;
}

}  // namespace

int key_of_terminal_code(int code) {
  if (code >= KEY_MIN) return map_function_key(code);
  if (code < 0 || code > 0xFF) return key::other;
  return key::from_byte(static_cast<unsigned char>(code));
}

void define_terminal_keys() {
  // Many terminals send the cursor keys as CSI sequences whatever mode they
  // were asked for; both forms mean the same key.
  static constexpr struct {
    const char* sequence;
    int key;
  } kCsiKeys[] = {{"\033[A", KEY_UP},   {"\033[B", KEY_DOWN}, {"\033[C", KEY_RIGHT},
                  {"\033[D", KEY_LEFT}, {"\033[H", KEY_HOME}, {"\033[F", KEY_END}};
  for (const auto& k : kCsiKeys) {
    if (key_defined(k.sequence) == 0) define_key(k.sequence, k.key);
  }
}

struct CursesScreen::Curses {
  SCREEN* terminal;
  WINDOW* pad;
};

std::unique_ptr<CursesScreen> CursesScreen::open(std::string& error) {
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') {
    error = "TERM is not set; set it to the type of this terminal, such as xterm";
    return nullptr;
  }
  SCREEN* terminal = newterm(nullptr, stdout, stdin);
  if (terminal == nullptr) {
    error = std::string("TERM names no terminal type known here: '") + type + "'";
    return nullptr;
  }
  set_term(terminal);
  // Without cursor addressing a form would come out as one run-on line. The
  // name is a string capability, so a null answer means the terminal lacks it.
  if (tigetstr("cup") == nullptr) {
    error = std::string("the terminal '") + termname() + "' cannot place the cursor";
    endwin();
    delscreen(terminal);
    return nullptr;
  }
  raw();
  noecho();
  nonl();
  if (std::getenv("ESCDELAY") == nullptr) set_escdelay(kEscapeDelayMs);
  WINDOW* pad = newpad(kPadLines, kPadColumns);
  if (pad == nullptr) {
    endwin();
    delscreen(terminal);
    error = "cannot set up the screen";
    return nullptr;
  }
  keypad(pad, TRUE);
  define_terminal_keys();
  wtimeout(pad, kPollMs);
  catch_stop_signals();
  ctrl_c_as_signal();
  auto screen = std::unique_ptr<CursesScreen>(
      new CursesScreen(std::make_unique<Curses>(Curses{terminal, pad})));
  screen->refresh_view(true);
  return screen;
}

CursesScreen::CursesScreen(std::unique_ptr<Curses> curses)
    : curses_(std::move(curses)), console_row_(kConsoleTop) {}

CursesScreen::~CursesScreen() {
  delwin(curses_->pad);
  endwin();
  delscreen(curses_->terminal);
}

bool CursesScreen::fits() const { return LINES >= kMinLines && COLS >= kMinColumns; }

void CursesScreen::refresh_view(bool full) {
  if (!fits()) {
    werase(stdscr);
    // Short lines, so that they fit even a narrow terminal.
    mvwprintw(stdscr, 0, 0, "Vurn needs a terminal");
    mvwprintw(stdscr, 1, 0, "of at least %d lines", kMinLines);
    mvwprintw(stdscr, 2, 0, "and %d columns.", kMinColumns);
    mvwprintw(stdscr, 3, 0, "This one has %d x %d.", LINES, COLS);
    mvwprintw(stdscr, 4, 0, "Please enlarge it.");
    mvwprintw(stdscr, 5, 0, "Ctrl-C ends the run.");
    wrefresh(stdscr);
    return;
  }
  if (full) {
    werase(stdscr);
    wnoutrefresh(stdscr);
    touchwin(curses_->pad);
  }
  const int lines = LINES < kPadLines ? LINES : kPadLines;
  const int columns = COLS < kPadColumns ? COLS : kPadColumns;
  // On a short terminal the view follows a console line that lies below it.
  int top = 0;
  if (console_active_ && console_row_ >= lines) top = console_row_ - lines + 1;
  pnoutrefresh(curses_->pad, top, 0, 0, 0, lines - 1, columns - 1);
  doupdate();
}

// Keys are read byte by byte: the forms take only printable ASCII, so every
// byte of a multibyte character is a key that means nothing here, whatever
// the locale.
int CursesScreen::next_key() {
  bool was_fitting = fits();
  for (;;) {
    if (const int signal_number = stop::requested(); signal_number != 0) {
      return -(128 + signal_number);
    }
    const int ch = wgetch(curses_->pad);
    if (ch == ERR) {
      if (terminal_gone()) return -129;
      continue;
    }
    if (ch == KEY_RESIZE) {
      refresh_view(true);
      was_fitting = fits();
      continue;
    }
    if (ch == 0x03) return -130;  // Ctrl-C, also while the notice is up
    if (!was_fitting) continue;
    key_arrived_ = std::chrono::steady_clock::now();
    return key_of_terminal_code(ch);
  }
}

void CursesScreen::draw(int line, int column, std::string_view text, bool underlined) {
  if (line < 1 || line > kPadLines || column < 1 || column > kPadColumns) return;
  if (underlined) wattron(curses_->pad, A_UNDERLINE);
  const int room = kPadColumns - column + 1;
  mvwaddnstr(curses_->pad, line - 1, column - 1, text.data(),
             static_cast<int>(text.size()) < room ? static_cast<int>(text.size()) : room);
  if (underlined) wattroff(curses_->pad, A_UNDERLINE);
}

void CursesScreen::place_cursor(int line, int column) {
  wmove(curses_->pad, line - 1, column - 1);
  refresh_view();
}

void CursesScreen::show_form(const Form& form) {
  werase(curses_->pad);
  console_row_ = kConsoleTop;
  console_active_ = false;
  for (const FormItem& item : form.items()) {
    draw(item.line, item.column, item.content, item.kind == ItemKind::update);
  }
  refresh_view(true);
}

Entry CursesScreen::accept_form_range(Form& form, std::size_t first, std::size_t end) {
  std::vector<const FormItem*> items;
  for (std::size_t i = first; i < end && i < form.size(); ++i) {
    if (form.items()[i].kind == ItemKind::update) items.push_back(&form.items()[i]);
  }
  FieldEditor editor(editable_fields(form, first, end));
  auto redraw = [&] {
    for (const FormItem* item : items) draw(item->line, item->column, item->content, true);
    if (!items.empty()) {
      const FormItem* at = items[editor.field_index()];
      place_cursor(at->line, at->column + static_cast<int>(editor.cursor()));
    } else {
      refresh_view();
    }
  };
  for (;;) {
    redraw();
    const int k = next_key();
    if (k < 0) return Entry::stopped(-k);
    if (apply(editor, k, key_arrived_)) break;
  }
  editor.finish();
  redraw();
  return Entry::taken();
}

void CursesScreen::show_text_at(int line, int column, std::string_view text) {
  draw(line, column, text, false);
  refresh_view();
}

Entry CursesScreen::accept_field_at(int line, int column, std::string& field) {
  FieldEditor editor({{&field, FieldFormat::characters}});
  for (;;) {
    draw(line, column, field, false);
    place_cursor(line, column + static_cast<int>(editor.cursor()));
    const int k = next_key();
    if (k < 0) return Entry::stopped(-k);
    if (apply(editor, k, key_arrived_)) return Entry::taken();
  }
}

void CursesScreen::next_console_line() {
  // The console lines scroll within the lines below the message line that the
  // terminal shows, and at least two, so a line and the entry under it both stay.
  const int shown = LINES < kPadLines ? LINES : kPadLines;
  const int bottom = (shown > kConsoleTop + 2 ? shown : kConsoleTop + 2) - 1;
  if (console_row_ < bottom) {
    ++console_row_;
  } else {
    wmove(curses_->pad, kConsoleTop, 0);
    wdeleteln(curses_->pad);  // the console lines scroll up; the lines above stay
    console_row_ = bottom;
  }
}

void CursesScreen::console_line_out(std::string_view text) {
  console_active_ = true;
  wmove(curses_->pad, console_row_, 0);
  wclrtoeol(curses_->pad);
  draw(console_row_ + 1, 1, text, false);
  next_console_line();
  place_cursor(console_row_ + 1, 1);
}

Entry CursesScreen::console_line_in(std::string& field) {
  console_active_ = true;
  std::string typed;
  for (;;) {
    wmove(curses_->pad, console_row_, 0);
    wclrtoeol(curses_->pad);
    draw(console_row_ + 1, 1, typed, false);
    place_cursor(console_row_ + 1, static_cast<int>(typed.size()) + 1);
    const int k = next_key();
    if (k < 0) return Entry::stopped(-k);
    if (edit_console_line(typed, k, kPadColumns - 1)) break;
  }
  keep_console_line(field, typed);
  next_console_line();
  place_cursor(console_row_ + 1, 1);
  return Entry::taken();
}
