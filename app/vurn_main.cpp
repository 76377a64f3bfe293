// vurn: the collection program. Takes no operand; its options are in vurn_options.cpp.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "app/registry.h"
#include "app/vurn_options.h"
#include "reports/cups/cups_printers.h"
#include "reports/printer.h"
#include "shell/command_line.h"
#include "shell/curses/curses_screen.h"
#include "store/program_store.h"

namespace {

// The printers of DEST: a file path, "lp" or "lp:QUEUE". Null for "lp:".
std::unique_ptr<Printers> printers_for(std::string_view destination) {
  if (destination == "lp") return std::make_unique<CupsPrinters>("");
  if (destination.starts_with("lp:")) {
    if (destination.size() == 3) return nullptr;
    return std::make_unique<CupsPrinters>(std::string(destination.substr(3)));
  }
  return std::make_unique<FilePrinters>(std::string(destination));
}

}  // namespace

int main(int argc, char** argv) {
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
  // The option wins over the variable; without either, the file LPT1.PRN.
  const char* from_environment = std::getenv("VURN_PRINTER");
  std::string destination = command_line.has("printer") ? command_line.value("printer")
                            : from_environment != nullptr && *from_environment != '\0'
                                ? from_environment
                                : FilePrinters::kDefaultPath;
  std::unique_ptr<Printers> printers = destination.empty() ? nullptr : printers_for(destination);
  if (!printers) {
    std::fprintf(stderr,
                 "vurn: --printer: '%s' names no printer; give a file, lp or lp:QUEUE\n%s\n",
                 destination.c_str(), try_help_line("vurn").c_str());
    return 2;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("vurn: standard input and output must be a terminal\n", stderr);
    return 2;
  }

  // A printer pipe whose reader has gone, or a file past the size limit, makes
  // the write fail and the run end on the printer's failure, not the process die.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  Next end;
  try {
    std::string error;
    std::unique_ptr<CursesScreen> screen = CursesScreen::open(error);
    if (!screen) {
      std::fprintf(stderr, "vurn: %s\n", error.c_str());
      return 2;
    }
    ProgramCardFiles card_files;
    Devices devices{*screen, card_files, *printers};
    end = run_programs(program_registry(devices), "A");
  } catch (const std::exception& e) {  // out of memory, say: the screen is restored by now
    std::fprintf(stderr, "vurn: %s\n", e.what());
    return 70;
  }  // the terminal is restored here
  if (!end.console.empty()) std::printf("\n%s\n", end.console.c_str());
  if (!end.error.empty()) std::fprintf(stderr, "%s\n", end.error.c_str());
  return end.exit_status;
}
