#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class InputLines;

// One record of a CSV input (RFC 4180) as far as a check of it needs: the
// number of the line it begins on, how many fields it has, and the first
// kKeptFields of them, each cut after kKeptChars characters. Both are more
// than any card's or header's, so a record that is cut is refused as the
// whole one is, in the same words.
struct CsvRecord {
  static constexpr std::size_t kKeptFields = 12;
  static constexpr std::size_t kKeptChars = 64;
  std::size_t line = 0;
  std::size_t count = 0;
  std::vector<std::string> fields;  // the first of them, as said
};

// Reads the records of a CSV input one at a time, from the lines that
// `lines` gives after `first` (a line already taken from it, when there is
// one). A quoted field may go on over the end of its line.
class CsvReader {
 public:
  CsvReader(InputLines& lines, const std::string_view* first);

  // The next record; false at the end of the input, when a quoted field is
  // never closed (error() says where it opens), or when the input stops
  // short (the InputLines' error()).
  bool next(CsvRecord& record);
  const std::string& error() const { return error_; }

 private:
  InputLines& lines_;
  std::string_view line_;
  bool have_line_;
  std::string error_;
};

// A text as a CSV field: quoted when it holds a comma or a quote, or begins
// with a space, so that it reads back the same.
std::string csv_field(std::string_view text);

// The start of an input as people make it: a UTF-8 byte-order mark, as a
// spreadsheet writes it, and then lines that begin with "#", which are
// comments. Takes them from `lines` and gives the first line after them,
// without the mark; false when there is none.
bool first_data_line(InputLines& lines, std::string_view& line);

// Compares the header record with `expected`, names separated by commas, and
// an `optional` last name (or none, when empty). False with `error` naming
// the first difference: "line 1: 'Card_Number' where 'card_number' is expected".
bool check_header(const CsvRecord& header, std::string_view expected, std::string_view optional,
                  std::string& error);

// A text for a message, in `quote` characters: at most a few dozen of its
// characters, any that is not printable as \xNN, and "..." when it is cut.
std::string quoted(std::string_view text, char quote = '"');
