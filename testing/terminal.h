#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

struct VTerm;

// A program running in a pseudo-terminal, its output read back as a screen by
// a terminal emulator. Lines and columns count from 1. The waits give up after
// a generous deadline, so a test fails instead of hanging; they assert what the
// screen shows, never how fast.
class Terminal {
 public:
  // The program sees TERM set to `term`, and no LINES, COLUMNS or ESCDELAY.
  Terminal(const std::vector<std::string>& argv, const std::filesystem::path& folder,
           int lines = 25, int columns = 80, const char* term = "xterm");
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void send(std::string_view bytes);
  // Waits until the text stands at the position; false at the deadline.
  bool wait_for(int line, int column, std::string_view text);
  // Waits until one of the texts stands at its position: the index of the
  // first that does, or -1 at the deadline.
  struct Spot {
    int line;
    int column;
    std::string text;
  };
  int wait_for_one_of(const std::vector<Spot>& spots);
  // Waits until the text stands anywhere on the screen.
  bool wait_for_text(std::string_view text);
  // Waits until the cursor stands at the position.
  bool wait_for_cursor(int line, int column);
  // Waits for the program to end; its exit status, 128 + a signal, or -1 at the deadline.
  int wait_exit();

  std::string line(int number) const;
  std::string text_at(int line, int column, int width) const {
    return this->line(line).substr(static_cast<std::size_t>(column - 1),
                                   static_cast<std::size_t>(width));
  }
  std::string screen() const;
  std::pair<int, int> cursor() const;
  // Everything the program wrote, as bytes.
  const std::string& output() const { return output_; }

  void resize(int lines, int columns);
  void signal(int signal_number);
  pid_t pid() const { return pid_; }

  static constexpr std::chrono::seconds kDeadline{10};

 private:
  // Reads what the program wrote for at most `wait`; false when it has ended.
  bool pump(std::chrono::milliseconds wait);
  template <typename Done>
  bool wait_until(Done done);

  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  int lines_;
  int columns_;
  VTerm* vt_ = nullptr;
  std::string output_;
};
