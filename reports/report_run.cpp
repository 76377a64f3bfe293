#include "reports/report_run.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "catalogue/file_error.h"
#include "catalogue/number_layout.h"
#include "catalogue/team.h"
#include "reports/print_spool.h"
#include "shell/number_pattern.h"
#include "shell/stop.h"

// From the end of what was put, back over the spaces it ended in.
std::string_view PrintLine::trimmed() const {
  const char* text = bytes_.data() + kMostAdvance;
  std::size_t end = end_;
  while (end > 0 && text[end - 1] == ' ') --end;
  return {text, end};
}

std::string_view PrintLine::framed(char advance, std::size_t count) {
  const std::size_t length = trimmed().size();
  char* text = bytes_.data() + kMostAdvance;
  text[length] = '\r';
  end_ = kWidth;  // the carriage return stands among the columns now
  char* first = text - count;
  for (char* c = first; c != text; ++c) *c = advance;
  return {first, count + length + 1};
}

PrintLine& PrintLine::put_ending_at(std::size_t column, std::string_view text) {
  const std::size_t width = text.size() < column ? text.size() : column;
  return put(column + 1 - width, text.substr(text.size() - width));
}

PrintLine& PrintLine::put_amount_ending_at(std::size_t column, std::uint64_t hundredths) {
  char laid_out[kMostAmountWidth];
  const std::size_t width = lay_out_amount(hundredths, laid_out);
  return put_ending_at(column, std::string_view(laid_out, width));
}

// The number in columns 1 to 3, the suffix in 4, the first name from 7 and the
// last name from 19, copied whole: they always lie in the line. The line's end
// is the last name's last column; trimmed() looks back from there over the
// spaces, unless a later text ends further on, as most reports put one.
PrintLine& PrintLine::put_card_columns(const CardRecord& card) {
  constexpr std::size_t kSuffix = 3;
  constexpr std::size_t kFirstName = 6;
  constexpr std::size_t kLastName = 18;
  static_assert(kLastName + card_layout::last_name.width <= kWidth);
  char* text = columns();
  lay_out_count(card.card_number(), text);
  text[kSuffix] = card.alpha_suffix()[0];
  std::memcpy(text + kFirstName, card.first_name().data(), card_layout::first_name.width);
  std::memcpy(text + kLastName, card.last_name().data(), card_layout::last_name.width);
  end_ = std::max(end_, kLastName + card_layout::last_name.width);
  return *this;
}

// The amount of a card is at most 999 copies at 9999.99, 12 columns, and no
// amount is wider than 26: it never reaches the columns before 44.
PrintLine& PrintLine::put_priced_card(const CardRecord& card, std::uint64_t count,
                                      std::string_view price, std::uint64_t amount) {
  constexpr std::size_t kCount = 43;
  constexpr std::size_t kPrice = 48;
  static_assert(kAmountColumn >= kMostAmountWidth && kAmountColumn <= kWidth);
  put_card_columns(card);
  char* text = columns();
  char digits[kCountWidth];
  write_digits(count, kCountWidth, digits);
  lay_out_count(std::string_view(digits, kCountWidth), text + kCount);
  lay_out_price(price, text + kPrice);
  lay_out_amount_ending_at(amount, text + kAmountColumn);
  end_ = std::max(end_, kAmountColumn);  // an amount ends in a digit
  return *this;
}

// The line ends with the last code that is not blank, or with the names;
// trimmed() looks back from there over the spaces.
PrintLine& PrintLine::put_listed_card(const CardRecord& card) {
  constexpr std::size_t kCode1 = 45;
  constexpr std::size_t kCode2 = 50;
  constexpr std::size_t kCodeWidth = card_layout::special_code_1.width;
  put_card_columns(card);
  char* text = columns();
  std::memcpy(text + kCode1, card.special_code_1().data(), kCodeWidth);
  std::memcpy(text + kCode2, card.special_code_2().data(), kCodeWidth);
  constexpr std::string_view kBlank = "    ";
  if (card.special_code_2() != kBlank) {
    end_ = std::max(end_, kCode2 + kCodeWidth);
  } else if (card.special_code_1() != kBlank) {
    end_ = std::max(end_, kCode1 + kCodeWidth);
  }
  return *this;
}

ReportProgram::ReportProgram(std::string_view name, Screen& screen, CardFiles& card_files,
                             Printers& printers, std::unique_ptr<Report> report)
    : name_(name),
      screen_(screen),
      printers_(printers),
      report_(std::move(report)),
      card_file_(card_files.make()) {}

bool ReportProgram::write(std::string_view bytes) { return printer_->send(bytes, printer_error_); }

// The printer receives each line without its trailing spaces, from where it
// was composed.
bool ReportProgram::send_line(char advance, std::size_t count, PrintLine& line) {
  const bool sent = write(line.framed(advance, count));
  line.clear();
  return sent;
}

bool ReportProgram::print_page_heading() {
  line_counter_ = 1;
  PrintLine heading;
  heading.put(1, set_name_).put(27, report_->title());
  return send_line('\f', 1, heading);
}

// Every column the line does not reach is a space, and the trailing spaces
// are never sent.
bool ReportProgram::print_detail_line(PrintLine& line) {
  if (!send_line('\n', 1, line)) return false;
  ++line_counter_;
  return line_counter_ <= kLinesPerPage || print_page_heading();
}

bool ReportProgram::print_total_line(PrintLine& line) { return send_line('\n', 2, line); }

// Two lines below the last one, like a total, without a page check. A damaged
// record names its card key as stored.
bool ReportProgram::print_incomplete_line(FileStatus status, const CardRecord& area) {
  std::string text = "REPORT INCOMPLETE: FILE ERROR " + status.text();
  if (status == FileStatus::damaged_record()) text += " AT CARD " + shown_key(area.card_key());
  PrintLine line;
  line.put(1, text);
  return print_total_line(line);
}

// A printer that cannot be opened or written ends the whole run. A write that
// a stop broke off (Ctrl-C while a pipe's reader took nothing) ends it as the stop.
Next ReportProgram::printer_failed() {
  if (card_file_->is_open()) card_file_->close();
  printer_.reset();
  if (const int signal_number = stop::requested(); signal_number != 0) {
    return Next::stopped(Entry::stopped(128 + signal_number));
  }
  return Next::fail("vurn: cannot print: " + printer_error_);
}

// "vurn AD: ALL BY CARD NUMBER": the program and its title without the
// spaces that place it on the page.
std::string ReportProgram::printout_title() const {
  std::string_view title = report_->title();
  const std::size_t first = title.find_first_not_of(' ');
  title = first == std::string_view::npos ? "" : title.substr(first);
  title = title.substr(0, title.find_last_not_of(' ') + 1);
  return "vurn " + name_ + ": " + std::string(title);
}

Next ReportProgram::run(const std::vector<std::string>& parameters) {
  if (team_code_of(parameters) != kBowmanTeam) {
    if (Entry e = screen_.message_and_pause("INVALID TEAM"); !e.ok()) return Next::stopped(e);
    return Next::switch_to_program("A");
  }
  set_name_ = kBowmanSetName;
  set_name_.resize(26, ' ');

  if (FileStatus s = card_file_->open_io(kBowmanCardFile); s.is_failure()) {
    return file_error(screen_, *card_file_, s);
  }
  printer_ = printers_.open(kPrinterDevice, printout_title(), printer_error_);
  if (printer_) printer_ = SpooledPrinter::open(std::move(printer_), printer_error_);
  if (!printer_) return printer_failed();

  CardRecord area;
  area.set(
      report_->key() == KeyOfReference::card_key ? card_layout::card_key : card_layout::last_name,
      std::string(20, '\0'));
  const FileStatus started = card_file_->start_after(report_->key(), area);
  if (started.is_invalid_key()) {
    screen_.console_line_out("BAD FILE");
    std::string answer(1, ' ');
    const Entry e = screen_.console_line_in(answer);
    card_file_->close();
    if (!e.ok()) return Next::stopped(e);
    return Next::switch_to_program("A");
  }
  if (started.is_failure()) return file_error(screen_, *card_file_, started);
  if (Entry e = report_->ask(screen_); !e.ok()) return Next::stopped(e);

  if (!print_page_heading()) return printer_failed();
  PrintLine line;  // every detail line in turn, all spaces before each
  for (;;) {
    const FileStatus read = card_file_->read_next(area);
    if (read.is_end_of_file()) break;
    if (read.is_failure()) {
      // What was printed before the failure stays printed, and the last line
      // says that the report is incomplete, so the paper never looks whole.
      if (!print_incomplete_line(read, area)) return printer_failed();
      card_file_->close();
      if (!printer_->close(printer_error_)) return printer_failed();
      printer_.reset();
      return file_error(screen_, *card_file_, read);
    }
    if (report_->detail_line(area, line) && !print_detail_line(line)) return printer_failed();
  }
  if (report_->total_line(line) && !print_total_line(line)) return printer_failed();
  card_file_->close();
  if (!printer_->close(printer_error_)) return printer_failed();
  printer_.reset();
  return Next::switch_to_program("A");
}
