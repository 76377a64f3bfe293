#include "tools/csv.h"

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
