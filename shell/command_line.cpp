/*
 * Helpers for command-line programs: a usage hint, output whose write errors reach the exit
 * status, and quoting of words for a shell.
 */
#include "shell/command_line.h"

#include <unistd.h>

#include <algorithm>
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
      // An interrupted write leaves error at 0, so the loop tries the same bytes again.
      if (errno != EINTR) error = errno;
      continue;
    }
    // A write may take only part of the text; the rest goes in the next round.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  // A file system may report a failed write only when the file is closed.
  if (::close(fd) != 0 && error == 0) error = errno;
  return error == 0 ? std::string() : std::strerror(error);
}

int print_and_exit_status(std::string_view program, std::string_view text) {
  // This closes descriptor 1, so nothing can be written to standard output afterwards.
  const std::string failure = write_and_close(STDOUT_FILENO, text);
  if (failure.empty()) return 0;
  std::fprintf(stderr, "%.*s: standard output: %s\n", static_cast<int>(program.size()),
               program.data(), failure.c_str());
  return 1;
}

std::string shell_word(const std::string& word) {
  // An empty word must be quoted as '' or the shell would drop it.
  const bool safe = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_-+=.,/:@%").find(c) != std::string_view::npos;
  });
  if (safe) return word;
  std::string quoted = "'";
  // Nothing can be escaped within single quotes, so a quote closes them, adds \' and reopens them:
  // it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
