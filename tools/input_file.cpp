#include "tools/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

std::string input_name(const std::string& name) { return name == "-" ? "standard input" : name; }

namespace {

// Follows the lines of what is read, chunk by chunk: "" while they keep
// within the limits, otherwise what the first line past them breaks.
class LineBounds {
 public:
  explicit LineBounds(const InputLimits& limits) : limits_(limits) {}

  std::string take(const char* bytes, std::size_t n) {
    const char* const end = bytes + n;
    while (bytes != end) {
      if (line_ > limits_.most_lines) {
        return "line " + std::to_string(line_) + ": more lines than the " +
               std::to_string(kMostCards) + " cards of a card file can fill";
      }
      const auto left = static_cast<std::size_t>(end - bytes);
      const char* newline = static_cast<const char*>(std::memchr(bytes, '\n', left));
      const auto part = static_cast<std::size_t>((newline != nullptr ? newline : end) - bytes);
      length_ += part;
      if (part > 0) last_ = bytes[part - 1];
      // A CR before the line's end is not part of the line.
      if (length_ > limits_.longest_line + 1) return too_long();
      if (newline == nullptr) break;
      if (std::string fault = finish(); !fault.empty()) return fault;
      bytes = newline + 1;
      ++line_;
      length_ = 0;
      last_ = '\0';
    }
    return "";
  }

  // The end of the line being read.
  std::string finish() const {
    const std::size_t content = length_ - (length_ > 0 && last_ == '\r' ? 1 : 0);
    return content > limits_.longest_line ? too_long() : "";
  }

 private:
  std::string too_long() const {
    return "line " + std::to_string(line_) + " is longer than any card's (more than " +
           std::to_string(limits_.longest_line) + " characters)";
  }

  const InputLimits& limits_;
  std::size_t line_ = 1;    // the line being read
  std::size_t length_ = 0;  // of it so far
  char last_ = '\0';        // its last byte so far
};

}  // namespace

bool read_input(const std::string& name, std::string& text, std::string& error,
                const InputLimits* limits) {
  text.clear();
  const bool standard_input = name == "-";
  const int fd = standard_input ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  int failure = 0;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    failure = errno;
  } else if (S_ISDIR(info.st_mode)) {
    failure = EISDIR;
  }
  std::array<char, 65536> chunk{};
  std::optional<LineBounds> bounds;
  if (limits != nullptr) bounds.emplace(*limits);
  std::string past_limits;
  while (failure == 0) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno != EINTR) failure = errno;
      continue;
    }
    if (bounds) {
      past_limits = bounds->take(chunk.data(), static_cast<std::size_t>(n));
      if (!past_limits.empty()) break;
    }
    text.append(chunk.data(), static_cast<std::size_t>(n));
  }
  if (!standard_input) ::close(fd);
  if (failure != 0) error = std::strerror(failure);
  if (failure == 0 && past_limits.empty() && bounds) past_limits = bounds->finish();
  if (!past_limits.empty()) {
    std::string().swap(text);
    error = past_limits;
    return false;
  }
  return failure == 0;
}

bool read_command_input(const std::string& name, const std::string& what, std::string_view outcome,
                        std::string& text, std::ostream& err) {
  std::string why;
  const InputLimits limits;
  if (read_input(name, text, why, &limits)) return true;
  err << what << "cannot read " << input_name(name) << ": " << why << "; " << outcome << "\n";
  return false;
}
