#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

// The name of an input in messages: "standard input" for "-".
std::string input_name(const std::string& name);

// The most a card file takes: a card for every number from 001 to 999 with
// each of its 27 suffixes (none, A to Z).
inline constexpr std::size_t kMostCards = std::size_t{999} * 27;

// The bounds of an input of cards or prices, so that an input of any size
// is refused as soon as it is plainly too big: the lines that the cards of a
// card file fill, with room for a header, comments and blank lines at the
// end, and the longest line that any card or price can take.
struct InputLimits {
  std::size_t most_lines = kMostCards + 1000;
  std::size_t longest_line = 400;  // bytes, without its line end
};

// Reads the whole of an input named on the command line; "-" is standard
// input. False with the system's reason in `error` ("Is a directory") when
// it cannot be opened or read to its end, or, when `limits` are given, with
// the first line past them ("line 27974: more lines than ..."), read no
// further.
bool read_input(const std::string& name, std::string& text, std::string& error,
                const InputLimits* limits = nullptr);

// Reads an input of cards or prices for a command as read_input does, within
// the InputLimits. When it cannot, it says so on `err` after `what`, with the
// outcome: "...: cannot read guide.csv: Is a directory; nothing changed", and
// is false.
bool read_command_input(const std::string& name, const std::string& what, std::string_view outcome,
                        std::string& text, std::ostream& err);
