/*
 * Runs a program on a pseudo-terminal and feeds what it writes to libvterm, so that tests can ask
 * what stands on the screen. Output is read and the program's end noticed in pump(), which the
 * waits call in a loop and send() calls when the terminal takes no more bytes. The queries look at
 * the emulator's state as of the last pump() and read nothing themselves.
 */
#include "testing/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <stdexcept>

Terminal::Terminal(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                   int lines, int columns, const char* term)
    : lines_(lines), columns_(columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(lines);
  size.ws_col = static_cast<unsigned short>(columns);
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("TERM", term, 1);
    // Curses programs let LINES and COLUMNS override the window size given to forkpty.
    unsetenv("LINES");
    unsetenv("COLUMNS");
    unsetenv("ESCDELAY");
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // Non-blocking, so that the read loop in pump() ends once the output is drained and a write in
  // send() returns when the terminal is full.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  vt_ = vterm_new(lines, columns);
  vterm_set_utf8(vt_, 1);
  vterm_screen_reset(vterm_obtain_screen(vt_), 1);
}

Terminal::~Terminal() {
  // A status of -1 means that the child was not reaped yet; after that its pid may belong to
  // another process and must not be killed.
  if (status_ < 0 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (vt_) vterm_free(vt_);
}

bool Terminal::pump(std::chrono::milliseconds wait) {
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(wait.count())) > 0) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      output_.append(buffer, static_cast<std::size_t>(n));
      vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
    }
    char answer[256];
    // The emulator's replies to terminal queries are drained and dropped; the program does not get
    // them.
    while (vterm_output_read(vt_, answer, sizeof answer) > 0) {
    }
  }
  if (status_ < 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // An end by signal 9 gives 137, so status_ is never negative once the program has ended.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  return status_ < 0;
}

template <typename Done>
bool Terminal::wait_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!pump(std::chrono::milliseconds(20)) && done()) return true;
    if (status_ >= 0) {
      // Output written between the last read and the program's end is still in the terminal, so it
      // is read once more before the final answer.
      pump(std::chrono::milliseconds(0));
      return done();
    }
  }
}

// Gives up when the program has ended or takes nothing for the deadline: its
// terminal may stay open in another program that inherited it, and a write
// to it would then wait for good.
void Terminal::send(std::string_view bytes) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (!pump(std::chrono::milliseconds(5)) || std::chrono::steady_clock::now() > deadline) {
      return;
    }
  }
}

bool Terminal::wait_for(int line, int column, std::string_view text) {
  return wait_until([&] { return text_at(line, column, static_cast<int>(text.size())) == text; });
}

// When several texts stand on the screen at once, the lowest index wins.
int Terminal::wait_for_one_of(const std::vector<Spot>& spots) {
  int found = -1;
  wait_until([&] {
    for (std::size_t i = 0; i < spots.size(); ++i) {
      const Spot& spot = spots[i];
      if (text_at(spot.line, spot.column, static_cast<int>(spot.text.size())) == spot.text) {
        found = static_cast<int>(i);
        return true;
      }
    }
    return false;
  });
  return found;
}

// screen() puts a newline after each row, so a text that wraps onto the next row is not found.
bool Terminal::wait_for_text(std::string_view text) {
  return wait_until([&] { return screen().find(text) != std::string::npos; });
}

bool Terminal::wait_for_cursor(int line, int column) {
  return wait_until([&] { return cursor() == std::make_pair(line, column); });
}

int Terminal::wait_exit() {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (status_ < 0 && std::chrono::steady_clock::now() < deadline) {
    pump(std::chrono::milliseconds(20));
  }
  return status_;
}

std::string Terminal::line(int number) const {
  std::string out;
  VTermScreen* screen = vterm_obtain_screen(vt_);
  for (int c = 0; c < columns_; ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{number - 1, c}, &cell);
    const uint32_t ch = cell.chars[0];
    // One byte for each cell keeps column n at index n - 1, which text_at() relies on: an empty
    // cell becomes a space, and a character beyond ASCII a question mark.
    out += ch == 0 ? ' ' : (ch < 0x80 ? static_cast<char>(ch) : '?');
  }
  return out;
}

std::string Terminal::screen() const {
  std::string out;
  for (int l = 1; l <= lines_; ++l) out += line(l) + "\n";
  return out;
}

std::pair<int, int> Terminal::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row + 1, pos.col + 1};
}

void Terminal::resize(int lines, int columns) {
  lines_ = lines;
  columns_ = columns;
  // The emulator, the two fields that bound line() and screen(), and the kernel's window size must
  // agree; the ioctl also makes the kernel send SIGWINCH to the program.
  vterm_set_size(vt_, lines, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(lines);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

void Terminal::signal(int signal_number) { kill(pid_, signal_number); }
