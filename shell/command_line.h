#pragma once

#include <string>
#include <string_view>

// What the command-line programs of the system share.

// The line after a usage error's own: "Try 'PROG --help' for more information."
std::string try_help_line(std::string_view program);

// Writes all of `text` to the descriptor and closes it. The reason of the first
// failure of a write or of the close, or empty.
std::string write_and_close(int fd, std::string_view text);

// Puts the text of --help or --version on standard output. 0, or 1 with
// "PROG: standard output: REASON" on standard error when it cannot be written.
int print_and_exit_status(std::string_view program, std::string_view text);

// A word as a shell takes it: itself when it holds only safe characters, else
// in single quotes.
std::string shell_word(const std::string& word);
