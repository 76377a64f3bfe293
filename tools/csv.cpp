#include "tools/csv.h"

#include "shell/ascii.h"

bool split_csv(std::string_view text, std::size_t first_line, std::vector<CsvRecord>& records,
               std::string& error) {
  std::size_t line = first_line;
  std::size_t i = 0;
  while (i < text.size()) {
    CsvRecord rec{line, {}};
    std::string field;
    bool ended = false;
    while (!ended) {
      if (i < text.size() && text[i] == '"') {
        const std::size_t opened = line;
        ++i;
        for (;;) {
          if (i >= text.size()) {
            error = "line " + std::to_string(opened) + ": a quoted field is never closed";
            return false;
          }
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (text[i] == '\n') ++line;
          field += text[i++];
        }
      }
      while (i < text.size() && text[i] != ',' && text[i] != '\n') {
        if (text[i] != '\r' || (i + 1 < text.size() && text[i + 1] != '\n')) field += text[i];
        ++i;
      }
      rec.fields.push_back(field);
      field.clear();
      if (i >= text.size() || text[i] == '\n') {
        ended = true;
        if (i < text.size()) ++line;
      }
      ++i;
    }
    records.push_back(std::move(rec));
  }
  return true;
}

std::string csv_field(std::string_view text) {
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

std::size_t skip_preamble(std::string_view& text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t line = 1;
  while (!text.empty() && text.front() == '#') {
    const std::size_t end = text.find('\n');
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line;
  }
  return line;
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
  const std::string at = "line " + std::to_string(header.line) + ": ";
  for (std::size_t i = 0; i < names.size() && i < got.size(); ++i) {
    if (got[i] != names[i]) {
      error = at + quoted(got[i], '\'') + " where " + quoted(names[i], '\'') + " is expected";
      return false;
    }
  }
  if (got.size() < required) {
    error = at + "the header ends where " + quoted(names[got.size()], '\'') + " is expected";
    return false;
  }
  if (got.size() > names.size()) {
    error = at + quoted(got[names.size()], '\'') + " where the header should end";
    return false;
  }
  return true;
}

std::string quoted(std::string_view text, char quote) {
  constexpr std::size_t kShown = 32;
  std::string out(1, quote);
  out += escaped(text.substr(0, kShown));
  if (text.size() > kShown) out += "...";
  return out + quote;
}
