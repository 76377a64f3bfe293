/*
 * Turns the bytes of a printer stream into pages of overprinted lines, one page at a time. The
 * reader keeps the head's line and column between calls, so a stream may be split anywhere; each
 * form feed or full page passes the current page to the sink and starts an empty one. Call read
 * for the parts in order, then finish once, which hands over what is left.
 */
#include "printout/printer_stream.h"

#include <array>
#include <cstdio>
#include <string>
#include <utility>

namespace {

std::string byte_text(unsigned char byte) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "0x%02X", byte);
  return text.data();
}

// Lines are added only when a character prints, so a page of nothing but spaces and line feeds has
// none.
bool printed_anything(const PrintedPage& page) { return !page.lines.empty(); }

// Puts a character at a line and column of the page, over what is there.
void print_at(PrintedPage& page, std::size_t line, std::size_t column, char c) {
  if (page.lines.size() <= line) page.lines.resize(line + 1);
  std::vector<std::string>& passes = page.lines[line];
  for (std::string& pass : passes) {
    // Padding to the column makes an unreached place look blank, and so free. In "TOTAL", a 9 at
    // column 7 gives "TOTAL  9".
    if (pass.size() <= column) pass.resize(column + 1, ' ');
    if (pass[column] == ' ') {
      pass[column] = c;
      return;
    }
  }
  passes.emplace_back(column, ' ');
  passes.back() += c;
}

}  // namespace

bool PrintoutReader::fail(std::string why, std::string& problem) {
  failed_ = true;
  problem = std::move(why);
  return false;
}

// A page past the bounds is refused before it is handed over.
bool PrintoutReader::hand_over(std::string& problem) {
  if (pages_ == kMostPrintoutPages) {
    return fail("line " + std::to_string(input_line_) + ": more pages than any printout has (" +
                    std::to_string(kMostPrintoutPages) + ")",
                problem);
  }
  ++pages_;
  printed_anything_ = printed_anything_ || printed_anything(current_);
  const bool taken = page_(current_);
  current_ = PrintedPage{};
  if (!taken) failed_ = true;
  return taken;
}

bool PrintoutReader::read(std::string_view part, std::string& problem) {
  problem.clear();
  // A failure is final, and `problem` has just been cleared: the message is given only once.
  if (failed_) return false;
  for (const char c : part) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c == '\f' && started_) || c == '\n') {
      ++input_line_;
      line_bytes_ = 0;
    } else if (c != '\f' && ++line_bytes_ > kLongestPrintoutLine) {
      return fail("line " + std::to_string(input_line_) +
                      " is longer than any printout's (more than " +
                      std::to_string(kLongestPrintoutLine) + " bytes)",
                  problem);
    }
    // Set after the count above, so a form feed that begins the stream leaves the line number at
    // 1.
    started_ = true;
    if (c == '\f') {
      // A blank part before the first form feed is no page.
      if (!(before_first_form_feed_ && !printed_anything(current_)) && !hand_over(problem))
        return false;
      current_ = PrintedPage{};
      before_first_form_feed_ = false;
      line_ = 0;
    } else if (c == '\n') {
      // The 66th line feed hands the page over at once, which keeps line_ below 66 for print_at.
      // The column stays as it was.
      if (++line_ == kPrintoutLines) {
        if (!hand_over(problem)) return false;
        line_ = 0;
      }
    } else if (c == '\r') {
      column_ = 0;
    } else if (byte < 0x20 || byte > 0x7E) {
      return fail("line " + std::to_string(input_line_) + ": byte " + byte_text(byte) +
                      " is not a character of a printer stream",
                  problem);
    } else if (column_ == kPrintoutColumns) {
      return fail("line " + std::to_string(input_line_) + " is longer than " +
                      std::to_string(kPrintoutColumns) + " columns",
                  problem);
    } else {
      if (c != ' ') print_at(current_, line_, column_, c);
      ++column_;
    }
  }
  return true;
}

bool PrintoutReader::finish(std::string& problem) {
  problem.clear();
  if (failed_) return false;
  // The part after the last form feed is a page only when it prints something.
  if (printed_anything(current_) && !hand_over(problem)) return false;
  if (!printed_anything_) return fail("nothing to print", problem);
  return true;
}

bool read_printout(std::string_view stream, Printout& printout, std::string& problem) {
  printout.pages.clear();
  PrintoutReader reader([&](const PrintedPage& page) {
    printout.pages.push_back(page);
    return true;
  });
  // finish must not run after a failed read: it would clear the message.
  return reader.read(stream, problem) && reader.finish(problem);
}

std::vector<std::string> page_text(const PrintedPage& page) {
  std::vector<std::string> text;
  for (const std::vector<std::string>& passes : page.lines) {
    text.push_back(passes.empty() ? "" : passes.front());
  }
  return text;
}
