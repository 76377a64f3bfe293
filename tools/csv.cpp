/*
 * Reads CSV records from a line source and writes single fields back out, with checks for the
 * start of an input and its header. A caller can take the first data line with first_data_line,
 * hand it to CsvReader as `first`, and compare the first record with check_header. The reader and
 * its caller share one InputLines, whose current line number becomes the record's.
 */
#include "tools/csv.h"

#include "shell/ascii.h"
#include "tools/input_file.h"

CsvReader::CsvReader(InputLines& lines, const std::string_view* first)
    : lines_(lines),
      line_(first != nullptr ? *first : std::string_view()),
      have_line_(first != nullptr) {}

bool CsvReader::next(CsvRecord& record) {
  if (!have_line_ && !lines_.next(line_)) return false;
  have_line_ = false;
  record.line = lines_.number();
  record.count = 0;
  record.fields.clear();
  std::string field;
  const auto add = [&field](char c) {
    // The test is <=, so one character beyond kKeptChars is kept and an overlong field still
    // measures as too long.
    if (field.size() <= CsvRecord::kKeptChars) field += c;
  };
  std::string_view text = line_;
  std::size_t i = 0;
  for (;;) {
    field.clear();
    if (i < text.size() && text[i] == '"') {
      const std::size_t opened = lines_.number();
      ++i;
      for (;;) {
        if (i >= text.size()) {
          // The field goes on over the end of the line, which is part of it.
          add('\n');
          if (!lines_.next(text)) {
            // An error of the input itself takes precedence: error_ then stays empty and the
            // caller must ask the InputLines.
            if (lines_.error().empty()) {
              error_ = "line " + std::to_string(opened) + ": a quoted field is never closed";
            }
            return false;
          }
          i = 0;
          continue;
        }
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            add('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        add(text[i++]);
      }
    }
    // Also runs after a closing quote, so "ab"c is read as abc.
    while (i < text.size() && text[i] != ',') {
      // A CR at the end of the line is the line end's.
      if (text[i] != '\r' || i + 1 < text.size()) add(text[i]);
      ++i;
    }
    // The count goes on past the kept fields: a record of 14 fields has count 14 but 12 entries in
    // `fields`.
    if (record.count++ < CsvRecord::kKeptFields) record.fields.push_back(field);
    if (i >= text.size()) return true;
    // Stepping over a comma always starts another field, so a line "a," gives two, the second
    // empty.
    ++i;
  }
}

std::string csv_field(std::string_view text) {
  // Trailing spaces are dropped before the choice of quoting, so a text of spaces alone becomes an
  // empty, unquoted field.
  const std::size_t end = text.find_last_not_of(' ');
  text = end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
  if (text.find_first_of(",\"") == std::string_view::npos && (text.empty() || text[0] != ' ')) {
    return std::string(text);
  }
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

bool first_data_line(InputLines& lines, std::string_view& line) {
  bool any = lines.next(line);
  if (any && line.starts_with("\xEF\xBB\xBF")) {
    line.remove_prefix(3);
    any = !line.empty() || lines.newline();  // not the mark and nothing else
  }
  while (any && line.starts_with('#')) any = lines.next(line);
  if (!any) line = {};
  return any;
}

bool check_header(const CsvRecord& header, std::string_view expected, std::string_view optional,
                  std::string& error) {
  std::vector<std::string_view> names;
  for (std::size_t start = 0;;) {
    const std::size_t comma = expected.find(',', start);
    names.push_back(expected.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  const std::size_t required = names.size();
  if (!optional.empty()) names.push_back(optional);
  const std::vector<std::string>& got = header.fields;
  const std::size_t count = header.count;
  const std::string at = "line " + std::to_string(header.line) + ": ";
  // `count` may exceed the fields kept, so indexing `got` by it relies on the header having fewer
  // names than kKeptFields.
  for (std::size_t i = 0; i < names.size() && i < count; ++i) {
    if (got[i] != names[i]) {
      error = at + quoted(got[i], '\'') + " where " + quoted(names[i], '\'') + " is expected";
      return false;
    }
  }
  if (count < required) {
    error = at + "the header ends where " + quoted(names[count], '\'') + " is expected";
    return false;
  }
  if (count > names.size()) {
    error = at + quoted(got[names.size()], '\'') + " where the header should end";
    return false;
  }
  return true;
}

std::string quoted(std::string_view text, char quote) {
  constexpr std::size_t kShown = 32;
  std::string out(1, quote);
  // Cuts before escaping, so the limit counts bytes of the input and no escape is split.
  out += escaped(text.substr(0, kShown));
  if (text.size() > kShown) out += "...";
  return out + quote;
}
