#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "catalogue/card_file.h"
#include "reports/printer.h"
#include "shell/program.h"

// A printed line being composed: 80 columns of spaces that texts are put into,
// with room before them for the line's advance and after them for its
// carriage return, so that the printer's bytes are sent from where the line
// was composed. It lives in place, so a report composes each line without an
// allocation.
class PrintLine {
  // The size of the text without its trailing spaces.
  static std::size_t trimmed_size(std::string_view text) {
    std::size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    return n;
  }

 public:
  PrintLine() { clear(); }
  static constexpr std::size_t kWidth = 80;
  // The most characters of advance before a line: a total's two line feeds.
  static constexpr std::size_t kMostAdvance = 2;

  // Every column a space again.
  void clear() {
    bytes_.fill(' ');
    end_ = 0;
  }

  // Puts a text so that it begins in `column` (from 1); what passes the last
  // column is cut, and a column 0 puts nothing.
  PrintLine& put(std::size_t column, std::string_view text) {
    const std::size_t at = column - 1;  // column 0 wraps past the line
    if (at < kWidth) {
      const std::string_view put = text.substr(0, kWidth - at);
      put.copy(bytes_.data() + kMostAdvance + at, put.size());
      const std::size_t end = at + trimmed_size(put);
      if (end > end_ && end > at) end_ = end;
    }
    return *this;
  }
  // Puts a text so that it ends in `column`.
  PrintLine& put_ending_at(std::size_t column, std::string_view text);
  // An amount of hundredths by catalogue/number_layout.h, ending in `column`.
  PrintLine& put_amount_ending_at(std::size_t column, std::uint64_t hundredths);
  // The 43 columns with which every detail line begins: the card number, the
  // suffix and the names.
  PrintLine& put_card_columns(const CardRecord& card);
  // The detail line of the collection price and the shopping list, written
  // straight into the line: the card's columns, a count (its lowest 3 digits)
  // in 44 to 46 by ZZ9, a price of 6 digits in 49 to 55 by ZZZZ.99, and an
  // amount ending in 69 (kAmountColumn), as the total is.
  PrintLine& put_priced_card(const CardRecord& card, std::uint64_t count, std::string_view price,
                             std::uint64_t amount);
  static constexpr std::size_t kAmountColumn = 69;
  // The detail line of the listings: the card's columns, its special codes in
  // 46 to 49 and 51 to 54.
  PrintLine& put_listed_card(const CardRecord& card);
  std::string_view text() const { return {bytes_.data() + kMostAdvance, kWidth}; }
  // The text without its trailing spaces.
  std::string_view trimmed() const;
  // The bytes that the printer receives for the line: `count` (at most
  // kMostAdvance) times `advance`, the trimmed text, a carriage return. They
  // stay valid until the line changes; the line is cleared before it is used
  // again.
  std::string_view framed(char advance, std::size_t count);

 private:
  // The line's first column, where its text begins.
  char* columns() { return bytes_.data() + kMostAdvance; }

  std::array<char, kMostAdvance + kWidth + 1> bytes_;
  // No column from here on holds anything but a space; where a put text ends
  // without its trailing spaces, at the most.
  std::size_t end_ = 0;
};

// What one report adds to the report run.
class Report {
 public:
  virtual ~Report() = default;
  virtual KeyOfReference key() const = 0;
  virtual std::string_view title() const = 0;
  // Asked once, after the empty-file check and before the first page heading.
  virtual Entry ask(Screen& /*screen*/) { return Entry::taken(); }
  // Puts the detail line of a card into `line`, which comes all spaces; false
  // when the report does not list the card.
  virtual bool detail_line(const CardRecord& card, PrintLine& line) = 0;
  // The line printed two lines below the last one, for reports with a total;
  // false for a report without one.
  virtual bool total_line(PrintLine& /*line*/) const { return false; }
};

// The report run that every report program follows: the team check, the card
// file and the printer opened, the empty-file case, page headings with at most
// 56 detail lines a page, the total, and back to the menu. The printed lines
// are gathered while the card file is read and reach the printer once it is
// closed. `name` is the program's ("AD"), for the title of the printout.
class ReportProgram final : public Program {
 public:
  ReportProgram(std::string_view name, Screen& screen, CardFiles& card_files, Printers& printers,
                std::unique_ptr<Report> report);
  Next run(const std::vector<std::string>& parameters) override;

  static constexpr int kLinesPerPage = 56;
  static constexpr std::string_view kPrinterDevice = "LPT1: ";

 private:
  bool write(std::string_view bytes);
  // Sends the line after `count` times `advance`, and clears it.
  bool send_line(char advance, std::size_t count, PrintLine& line);
  bool print_page_heading();
  bool print_detail_line(PrintLine& line);
  bool print_total_line(PrintLine& line);
  bool print_incomplete_line(FileStatus status, const CardRecord& area);
  Next printer_failed();
  std::string printout_title() const;

  std::string name_;
  Screen& screen_;
  Printers& printers_;
  std::unique_ptr<Report> report_;
  std::unique_ptr<CardFile> card_file_;  // this visit's own
  std::unique_ptr<PrinterDevice> printer_;
  std::string set_name_ = std::string(26, ' ');
  int line_counter_ = 0;
  std::string printer_error_;
};
