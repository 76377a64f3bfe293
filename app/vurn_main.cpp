// vurn: the collection program. Takes no operand; its options are in vurn_options.cpp.
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "app/printer_file.h"
#include "app/registry.h"
#include "app/vurn_options.h"
#include "reports/cups/cups_printers.h"
#include "reports/printer.h"
#include "reports/printer_thread.h"
#include "shell/command_line.h"
#include "shell/curses/curses_screen.h"
#include "shell/stop.h"
#include "store/program_store.h"

namespace {

// The printer named by --printer, else by VURN_PRINTER, else the file
// LPT1.PRN; `source` says which, for messages.
struct PrinterDestination {
  std::string value;
  std::string source;
};

PrinterDestination printer_destination(const VurnCommandLine& command_line) {
  if (command_line.has("printer")) return {command_line.value("printer"), "--printer"};
  const char* from_environment = std::getenv("VURN_PRINTER");
  if (from_environment != nullptr && *from_environment != '\0') {
    return {from_environment, "VURN_PRINTER"};
  }
  return {FilePrinters::kDefaultPath, "the printer file"};
}

// How long the print server may keep an exchange waiting: VURN_PRINT_TIMEOUT
// seconds, from 1 to the most; 0 when the variable says something else.
std::chrono::seconds print_server_patience() {
  const char* given = std::getenv("VURN_PRINT_TIMEOUT");
  if (given == nullptr || *given == '\0') return CupsPrinters::kMostPatience;
  const std::string_view text(given);
  long seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || seconds < 1 ||
      seconds > CupsPrinters::kMostPatience.count()) {
    return std::chrono::seconds(0);
  }
  return std::chrono::seconds(seconds);
}

// The printers of the reports: those of a file, or of a print queue, whose
// jobs `queue` sends after each report has gone back to the menu.
struct ReportPrinters {
  std::unique_ptr<Printers> printers;
  BackgroundPrinters* queue = nullptr;
};

// The printers of the destination, checked before the run: a file that may
// be appended to, or a queue that the server has. No printers, with the problem.
ReportPrinters printers_for(const std::string& destination, std::chrono::seconds patience,
                            std::string& problem) {
  if (destination == "lp" || (destination.starts_with("lp:") && destination.size() > 3)) {
    std::unique_ptr<CupsPrinters> cups =
        CupsPrinters::find(destination == "lp" ? "" : destination.substr(3), patience, problem);
    if (!cups) return {};
    auto queue = std::make_unique<BackgroundPrinters>(std::move(cups));
    BackgroundPrinters* sender = queue.get();
    return {std::move(queue), sender};
  }
  if (std::string why = printer_file_problem(destination); !why.empty()) {
    problem = "'" + destination + "': " + why;
    return {};
  }
  return {std::make_unique<FilePrinters>(destination), nullptr};
}

// What the run is told of a print job that failed after its report: the
// words of a report whose printer failed.
std::string cannot_print(const std::string& reason) { return "vurn: cannot print: " + reason; }

// Made in place of the next program once a job sent after its report has
// failed: it ends the run with that failure.
class PrintJobFailed final : public Program {
 public:
  explicit PrintJobFailed(std::string reason) : reason_(std::move(reason)) {}
  Next run(const std::vector<std::string>& /*parameters*/) override {
    return Next::fail(cannot_print(reason_));
  }

 private:
  std::string reason_;
};

// The programs of the registry, each made only while no print job has failed.
ProgramFactory checking_print_jobs(ProgramFactory registry, BackgroundPrinters* queue) {
  if (queue == nullptr) return registry;
  return
      [registry = std::move(registry), queue](std::string_view name) -> std::unique_ptr<Program> {
        if (std::string reason; !queue->failure_so_far(reason)) {
          return std::make_unique<PrintJobFailed>(std::move(reason));
        }
        return registry(name);
      };
}

// The end of the run once the last print job has been sent; a job that
// failed ends it as a failed report does, unless a stop ended it.
Next after_print_jobs(BackgroundPrinters* queue, Next end) {
  std::string reason;
  if (queue == nullptr || queue->finish(reason)) return end;
  if (const int signal_number = stop::requested(); signal_number != 0) {
    return end.exit_status >= 128 ? end : Next::end_run(128 + signal_number);
  }
  Next failed = Next::fail(cannot_print(reason));
  if (!end.error.empty()) failed.error = end.error + "\n" + failed.error;
  failed.console = end.console;
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  // A printer pipe whose reader has gone, or a file past the size limit, makes
  // the write fail and the run end on the printer's failure, not the process
  // die; so does a closed standard output for --help.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  const VurnCommandLine command_line = read_vurn_command_line(argc, argv);
  switch (command_line.outcome) {
    case VurnCommandLine::Outcome::help:
      return print_and_exit_status("vurn", vurn_usage());
    case VurnCommandLine::Outcome::version:
      return print_and_exit_status("vurn", std::string("vurn ") + VURN_VERSION + "\n");
    case VurnCommandLine::Outcome::usage_error:
      std::fprintf(stderr, "vurn: %s\n%s\n", command_line.problem.c_str(),
                   try_help_line("vurn").c_str());
      return 2;
    case VurnCommandLine::Outcome::run:
      break;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("vurn: standard input and output must be a terminal\n", stderr);
    return 2;
  }
  const PrinterDestination destination = printer_destination(command_line);
  if (destination.value.empty() || destination.value == "lp:") {
    std::fprintf(stderr, "vurn: %s: '%s' names no printer; give a file, lp or lp:QUEUE\n%s\n",
                 destination.source.c_str(), destination.value.c_str(),
                 try_help_line("vurn").c_str());
    return 2;
  }
  const std::chrono::seconds patience = print_server_patience();
  if (patience.count() == 0) {
    std::fprintf(stderr, "vurn: VURN_PRINT_TIMEOUT: '%s' is not a number of seconds from 1 to %d\n",
                 std::getenv("VURN_PRINT_TIMEOUT"),
                 static_cast<int>(CupsPrinters::kMostPatience.count()));
    return 2;
  }
  std::string problem;
  ReportPrinters printers = printers_for(destination.value, patience, problem);
  if (!printers.printers) {
    std::fprintf(stderr, "vurn: %s: %s\n", destination.source.c_str(), problem.c_str());
    return 2;
  }

  Next end;
  try {
    std::string error;
    std::unique_ptr<CursesScreen> screen = CursesScreen::open(error);
    if (!screen) {
      std::fprintf(stderr, "vurn: %s\n", error.c_str());
      return 2;
    }
    ProgramCardFiles card_files;
    Devices devices{*screen, card_files, *printers.printers};
    end = run_programs(checking_print_jobs(program_registry(devices), printers.queue), "A");
  } catch (const std::exception& e) {  // out of memory, say: the screen is restored by now
    std::fprintf(stderr, "vurn: %s\n", e.what());
    return 70;
  }  // the terminal is restored here
  end = after_print_jobs(printers.queue, std::move(end));
  if (!end.console.empty()) std::printf("\n%s\n", end.console.c_str());
  if (!end.error.empty()) std::fprintf(stderr, "%s\n", end.error.c_str());
  return end.exit_status;
}
