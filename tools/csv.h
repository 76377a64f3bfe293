#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One record of a CSV text (RFC 4180), with the number of the line it begins on.
struct CsvRecord {
  std::size_t line;
  std::vector<std::string> fields;
};

// Splits CSV into records of fields, counting lines from `first_line`. False
// with `error` on a broken quote.
bool split_csv(std::string_view text, std::size_t first_line, std::vector<CsvRecord>& records,
               std::string& error);

// A text as a CSV field: quoted when it holds a comma or a quote, or begins
// with a space, so that it reads back the same.
std::string csv_field(std::string_view text);

// The start of an input as people make it: a UTF-8 byte-order mark, as a
// spreadsheet writes it, and then lines that begin with "#", which are
// comments. Both are taken off `text`; the result is the number of the first
// line left.
std::size_t skip_preamble(std::string_view& text);

// Compares the header record with `expected`, names separated by commas, and
// an `optional` last name (or none, when empty). False with `error` naming
// the first difference: "line 1: 'Card_Number' where 'card_number' is expected".
bool check_header(const CsvRecord& header, std::string_view expected, std::string_view optional,
                  std::string& error);

// A text for a message, in `quote` characters: at most a few dozen of its
// characters, any that is not printable as \xNN, and "..." when it is cut.
std::string quoted(std::string_view text, char quote = '"');
