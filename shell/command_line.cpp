/*
 * Writes a text to a descriptor to its end and turns a failure into a message and an exit status.
 * Errors travel as text, empty for success.
 */
#include "shell/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

std::string try_help_line(std::string_view program) {
  return "Try '" + std::string(program) + " --help' for more information.";
}

std::string write_and_close(int fd, std::string_view text) {
  int error = 0;
  while (error == 0 && !text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      // An interrupted write has written nothing, so it is tried again.
      if (errno != EINTR) error = errno;
      continue;
    }
    // A write may take only part: after 4 of 10 bytes, 6 remain.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  // A file system may report a failed write only when the file is closed.
  if (::close(fd) != 0 && error == 0) error = errno;
  return error == 0 ? std::string() : std::strerror(error);
}

int print_and_exit_status(std::string_view program, std::string_view text) {
  // Standard output is closed from here on, even on success.
  const std::string failure = write_and_close(STDOUT_FILENO, text);
  if (failure.empty()) return 0;
  std::fprintf(stderr, "%.*s: standard output: %s\n", static_cast<int>(program.size()),
               program.data(), failure.c_str());
  return 1;
}
