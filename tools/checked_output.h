#pragma once

#include <array>
#include <ostream>
#include <streambuf>
#include <string>

// The tool's standard output: a buffer that writes to a file descriptor and
// keeps the first failure with the system's reason. After a failure nothing
// more is written and the stream is bad, so a long command can stop early.
class CheckedOutput final : public std::streambuf {
 public:
  explicit CheckedOutput(int fd) : fd_(fd) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  CheckedOutput(const CheckedOutput&) = delete;
  CheckedOutput& operator=(const CheckedOutput&) = delete;

  // Writes what is buffered and closes the descriptor, which it owns. The
  // reason of the first failure of any write or of the close, or empty.
  std::string finish();

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool flush_buffer();

  int fd_;
  int error_ = 0;  // errno of the first failure
  bool finished_ = false;
  std::array<char, 8192> buffer_{};
};

// Ends the tool's output: flushes `out` and, when it writes through a
// CheckedOutput, closes it. The reason of the first failure, or empty.
std::string finish_output(std::ostream& out);
