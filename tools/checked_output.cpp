/*
 * Collects output in a fixed buffer and writes it to the descriptor when full, on sync or at the
 * end; the first errno is kept, and finish_output hands on its text.
 */
#include "tools/checked_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

bool CheckedOutput::flush_buffer() {
  const char* data = pbase();
  auto left = static_cast<std::size_t>(pptr() - pbase());
  // write may take only part of the data, so the rest is tried again; EINTR is retried and any
  // other error ends the loop.
  while (error_ == 0 && left > 0) {
    const ssize_t n = ::write(fd_, data, left);
    if (n < 0) {
      if (errno != EINTR) error_ = errno;
      continue;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  // Also emptied after a failure, so the unwritten bytes are dropped.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return error_ == 0;
}

CheckedOutput::int_type CheckedOutput::overflow(int_type c) {
  if (!flush_buffer()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int CheckedOutput::sync() { return flush_buffer() ? 0 : -1; }

std::string CheckedOutput::finish() {
  if (!finished_) {
    finished_ = true;
    flush_buffer();
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
  }
  return error_ == 0 ? std::string() : std::strerror(error_);
}

std::string finish_output(std::ostream& out) {
  out.flush();
  if (auto* checked = dynamic_cast<CheckedOutput*>(out.rdbuf())) {
    std::string failure = checked->finish();
    if (!failure.empty()) return failure;
  }
  return out ? std::string() : "the output cannot be written";
}
