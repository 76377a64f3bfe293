#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/card_file.h"
#include "reports/printer.h"
#include "shell/program.h"

// A printed line being composed: 80 columns of spaces that texts are put into.
class PrintLine {
 public:
  PrintLine() : text_(kWidth, ' ') {}
  static constexpr std::size_t kWidth = 80;

  // Puts a text so that it begins in `column` (from 1).
  PrintLine& put(std::size_t column, std::string_view text);
  // Puts a text so that it ends in `column`.
  PrintLine& put_ending_at(std::size_t column, std::string_view text);
  // The 43 columns with which every detail line begins: the card number, the
  // suffix and the names.
  PrintLine& put_card_columns(const CardRecord& card);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// What one report adds to the report run.
class Report {
 public:
  virtual ~Report() = default;
  virtual KeyOfReference key() const = 0;
  virtual std::string_view title() const = 0;
  // Asked once, after the empty-file check and before the first page heading.
  virtual Entry ask(Screen& /*screen*/) { return Entry::taken(); }
  // The detail line of a card, or nothing when the report does not list it.
  virtual std::optional<std::string> detail_line(const CardRecord& card) = 0;
  // The line printed two lines below the last one, for reports with a total.
  virtual std::optional<std::string> total_line() const { return std::nullopt; }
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
  bool send_record(char advance, std::size_t count, std::string_view record);
  bool write_after_lines(int lines, std::string_view record);
  bool write_after_page(std::string_view record);
  bool print_page_heading();
  bool print_detail_line(const std::string& text);
  bool print_total_line(const std::string& text);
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
  std::string bytes_;  // the bytes of the line being sent
};
