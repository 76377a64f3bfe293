#include "reports/report_run.h"

#include "catalogue/file_error.h"
#include "catalogue/team.h"
#include "reports/print_spool.h"
#include "shell/number_layout.h"
#include "shell/stop.h"

PrintLine& PrintLine::put(std::size_t column, std::string_view text) {
  for (std::size_t i = 0; i < text.size() && column - 1 + i < kWidth; ++i) {
    text_[column - 1 + i] = text[i];
  }
  return *this;
}

PrintLine& PrintLine::put_ending_at(std::size_t column, std::string_view text) {
  const std::size_t width = text.size() < column ? text.size() : column;
  return put(column + 1 - width, text.substr(text.size() - width));
}

PrintLine& PrintLine::put_card_columns(const CardRecord& card) {
  return put(1, format_count(card.card_number()))
      .put(4, card.alpha_suffix())
      .put(7, card.first_name())
      .put(19, card.last_name());
}

ReportProgram::ReportProgram(std::string_view name, Screen& screen, CardFiles& card_files,
                             Printers& printers, std::unique_ptr<Report> report)
    : name_(name),
      screen_(screen),
      printers_(printers),
      report_(std::move(report)),
      card_file_(card_files.make()) {}

bool ReportProgram::write(std::string_view bytes) { return printer_->send(bytes, printer_error_); }

// The printer receives the record without its trailing spaces. The bytes are
// composed in one buffer that every line reuses.
bool ReportProgram::send_record(char advance, std::size_t count, std::string_view record) {
  record = record.substr(0, PrintLine::kWidth);
  const std::size_t end = record.find_last_not_of(' ');
  bytes_.assign(count, advance);
  bytes_.append(record.substr(0, end == std::string_view::npos ? 0 : end + 1));
  bytes_ += '\r';
  return write(bytes_);
}

bool ReportProgram::write_after_lines(int lines, std::string_view record) {
  return send_record('\n', static_cast<std::size_t>(lines), record);
}

bool ReportProgram::write_after_page(std::string_view record) {
  return send_record('\f', 1, record);
}

bool ReportProgram::print_page_heading() {
  line_counter_ = 1;
  return write_after_page(PrintLine().put(1, set_name_).put(27, report_->title()).text());
}

// The line's text is the record: every column it does not reach is a space,
// and the trailing spaces are never sent.
bool ReportProgram::print_detail_line(const std::string& text) {
  if (!write_after_lines(1, text)) return false;
  ++line_counter_;
  return line_counter_ <= kLinesPerPage || print_page_heading();
}

bool ReportProgram::print_total_line(const std::string& text) { return write_after_lines(2, text); }

// Two lines below the last one, like a total, without a page check. A damaged
// record names its card key as stored.
bool ReportProgram::print_incomplete_line(FileStatus status, const CardRecord& area) {
  std::string text = "REPORT INCOMPLETE: FILE ERROR " + status.text();
  if (status == FileStatus::damaged_record()) text += " AT CARD " + shown_key(area.card_key());
  return write_after_lines(2, PrintLine().put(1, text).text());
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
  set_name_ = "1948 BOWMAN";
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
    if (std::optional<std::string> line = report_->detail_line(area)) {
      if (!print_detail_line(*line)) return printer_failed();
    }
  }
  if (std::optional<std::string> total = report_->total_line()) {
    if (!print_total_line(*total)) return printer_failed();
  }
  card_file_->close();
  if (!printer_->close(printer_error_)) return printer_failed();
  printer_.reset();
  return Next::switch_to_program("A");
}
