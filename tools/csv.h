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
