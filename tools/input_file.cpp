/*
 * Reads input from a file, standard input or memory without holding a whole file. Both
 * read_input_blocks and InputLines open through open_input, and retry a read that a signal
 * interrupted. InputLines::next cuts lines out of text_, which fill() points at the next block
 * once it is used up; a line that crosses blocks is gathered in line_. A failure goes through
 * fail(), after which next() keeps returning false.
 */
#include "tools/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

std::string input_name(const std::string& name) { return name == "-" ? "standard input" : name; }

namespace {

// Opens an input for reading: standard input for "-". -1 with errno set when
// it cannot be opened, or is a folder.
int open_input(const std::string& name) {
  const int fd = name == "-" ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  int failure = 0;
  // Opening a folder for reading succeeds on POSIX systems, so it is caught here rather than at
  // the first read.
  if (::fstat(fd, &info) != 0) {
    failure = errno;
  } else if (S_ISDIR(info.st_mode)) {
    failure = EISDIR;
  }
  if (failure == 0) return fd;
  // close() may overwrite errno, so the reason is kept in `failure` and put back afterwards.
  if (fd != STDIN_FILENO) ::close(fd);
  errno = failure;
  return -1;
}

}  // namespace

bool read_input_blocks(const std::string& name, const std::function<bool(std::string_view)>& take,
                       std::string& error) {
  error.clear();
  const int fd = open_input(name);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  std::array<char, 65536> block{};
  int failure = 0;
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    // Stopping here leaves `failure` at 0, so the caller gets true.
    if (!take(std::string_view(block.data(), static_cast<std::size_t>(n)))) break;
  }
  if (fd != STDIN_FILENO) ::close(fd);
  if (failure != 0) error = std::strerror(failure);
  return failure == 0;
}

// Only a view is kept: the text must outlive this object and the lines it gives.
InputLines::InputLines(std::string_view text) : text_(text) {}

InputLines::InputLines(const std::string& name, const InputLimits& limits)
    : from_file_(true), limits_(limits) {
  fd_ = open_input(name);
  if (fd_ < 0) {
    fail(std::strerror(errno));
    return;
  }
  owns_fd_ = fd_ != STDIN_FILENO;
  // line_ never grows past longest_line + 1, so this room is enough for every line.
  line_.reserve(limits_.longest_line + 2);
}

InputLines::~InputLines() {
  if (owns_fd_) ::close(fd_);
}

bool InputLines::fail(std::string why) {
  error_ = std::move(why);
  ended_ = true;
  text_ = {};
  return false;
}

// The next block of the file into text_; false at its end or on a failure.
bool InputLines::fill() {
  for (;;) {
    const ssize_t n = ::read(fd_, block_.data(), block_.size());
    if (n > 0) {
      text_ = std::string_view(block_.data(), static_cast<std::size_t>(n));
      return true;
    }
    if (n == 0) return false;
    if (errno != EINTR) return fail(std::strerror(errno));
  }
}

bool InputLines::too_long() {
  return fail("line " + std::to_string(number_) + " is longer than any card's (more than " +
              std::to_string(limits_.longest_line) + " characters)");
}

// With a bound of 400, 400 characters and a CR pass, but 401 without one do not.
bool InputLines::within_limits(std::string_view line) {
  const std::size_t content = line.size() - (line.ends_with('\r') ? 1 : 0);
  return content <= limits_.longest_line || too_long();
}

bool InputLines::next(std::string_view& line) {
  if (ended_) return false;
  if (!from_file_) {
    // A final "\n" opens no further line: "a\n" is one line, "a\n\nb" is three.
    if (text_.empty()) return false;
    const std::size_t end = text_.find('\n');
    line = text_.substr(0, end);
    newline_ = end != std::string_view::npos;
    text_ = newline_ ? text_.substr(end + 1) : std::string_view();
    ++number_;
    return true;
  }
  line_.clear();
  newline_ = false;
  bool begun = false;
  for (;;) {
    if (text_.empty()) {
      if (!fill()) break;
    }
    // Checked only when a byte is at hand, so an input of exactly most_lines lines ends normally.
    if (!begun) {
      // The first byte of a line past the last that the limits allow.
      if (number_ + 1 > limits_.most_lines) {
        return fail("line " + std::to_string(number_ + 1) + ": more lines than the " +
                    std::to_string(kMostCards) + " cards of a card file can fill");
      }
      begun = true;
    }
    const std::size_t end = text_.find('\n');
    const std::string_view part = text_.substr(0, end);
    text_ = end == std::string_view::npos ? std::string_view() : text_.substr(end + 1);
    if (end != std::string_view::npos && line_.empty()) {
      // The whole line lies in the block.
      ++number_;
      newline_ = true;
      line = part;
      return within_limits(line);
    }
    // A CR before the line's end is not part of the line.
    if (line_.size() + part.size() > limits_.longest_line + 1) {
      ++number_;
      return too_long();
    }
    line_ += part;
    newline_ = end != std::string_view::npos;
    if (newline_) break;
  }
  // A read that failed midway drops the part of the line gathered so far.
  if (!error_.empty()) return false;
  if (!begun) {
    ended_ = true;
    return false;
  }
  ++number_;
  line = line_;
  return within_limits(line);
}
