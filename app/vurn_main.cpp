// vurn: the collection program. Takes no arguments but --help, --version and
// --printer DEST.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "app/registry.h"
#include "reports/cups/cups_printers.h"
#include "reports/printer.h"
#include "shell/curses/curses_screen.h"
#include "store/program_store.h"

namespace {

constexpr const char* kUsage =
    "Usage: vurn [--printer DEST]\n"
    "Vurn's Collection Software: keeps a collector's 1948 Bowman set.\n"
    "Look up a card and change the copies held and wanted; print what the\n"
    "collection is worth, a shopping list, and listings of the set.\n"
    "\n"
    "Works in the current folder on the card file 1948B and prints to the\n"
    "file LPT1.PRN (each report is appended to it), or to the printer DEST.\n"
    "\n"
    "Keys: type over a field; Tab or Down to the next field, Shift-Tab or Up\n"
    "to the previous one; Left, Right, Home, End, Backspace and Delete inside\n"
    "a field; Enter ends the entry. On the menu, team 00 (Enter alone) ends\n"
    "the run; in the lookup, card number 000 goes back to the menu. Ctrl-C\n"
    "ends the run at once.\n"
    "\n"
    "Options:\n"
    "  --printer DEST  print the reports to DEST: a file, appended to; 'lp', each\n"
    "                  report a job for the default printer of the CUPS print\n"
    "                  server; or 'lp:QUEUE', a job for that queue. The default\n"
    "                  is $VURN_PRINTER, else the file LPT1.PRN\n"
    "  --help          show this text\n"
    "  --version       show the version\n";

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
  const char* from_environment = std::getenv("VURN_PRINTER");
  std::string destination = from_environment != nullptr && *from_environment != '\0'
                                ? from_environment
                                : FilePrinters::kDefaultPath;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--printer" && i + 1 < argc) {
      destination = argv[++i];
    } else if (arg.starts_with("--printer=")) {
      destination = arg.substr(std::string_view("--printer=").size());
    } else if (argc == 2 && arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (argc == 2 && arg == "--version") {
      std::printf("vurn %s\n", VURN_VERSION);
      return 0;
    } else {
      std::fprintf(stderr,
                   "vurn: takes no argument but --help, --version or --printer DEST (got '%s')\n",
                   argv[i]);
      return 2;
    }
  }
  std::unique_ptr<Printers> printers = destination.empty() ? nullptr : printers_for(destination);
  if (!printers) {
    std::fprintf(stderr, "vurn: --printer: '%s' names no printer; give a file, lp or lp:QUEUE\n",
                 destination.c_str());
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
