#pragma once

#include <array>
#include <cstddef>
#include <functional>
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

// Reads an input named on the command line ("-" is standard input) to its
// end a block at a time, handing each block to `take`, which returns false
// to stop: only a block is held, whatever the size of the input. False with
// the system's reason in `error` ("Is a directory") when it cannot be opened
// or read to its end; true, with `error` empty, when `take` stopped it.
bool read_input_blocks(const std::string& name, const std::function<bool(std::string_view)>& take,
                       std::string& error);

// The lines of an input, one at a time, so that only a line is held: of an
// input named on the command line ("-" is standard input), read in blocks
// within InputLimits, or of a text in memory, with no bounds.
class InputLines {
 public:
  explicit InputLines(std::string_view text);
  InputLines(const std::string& name, const InputLimits& limits);
  ~InputLines();
  InputLines(const InputLines&) = delete;
  InputLines& operator=(const InputLines&) = delete;

  // The next line, without its "\n" (a "\r" before it stays), good until the
  // next call; false at the end of the input, and when the input cannot be
  // opened or read to its end or the line is past the limits: then error()
  // gives the system's reason ("Is a directory") or the line and the bound
  // ("line 27974: more lines than ..."), and nothing more is read.
  bool next(std::string_view& line);

  // The number of the line that next() gave last, from 1.
  std::size_t number() const { return number_; }
  // Whether that line ended with "\n" rather than with the input.
  bool newline() const { return newline_; }
  // Why the input stopped short; empty when it was read to its end.
  const std::string& error() const { return error_; }

 private:
  bool fail(std::string why);
  bool fill();
  bool too_long();
  bool within_limits(std::string_view line);

  std::string_view text_;  // what is left of a text, or of the block read last
  bool from_file_ = false;
  int fd_ = -1;
  bool owns_fd_ = false;
  bool ended_ = false;
  InputLimits limits_;
  std::size_t number_ = 0;
  bool newline_ = false;
  std::string error_;
  std::string line_;  // a line that runs over the end of a block
  std::array<char, 65536> block_{};
};
