// vurn: the collection program. Takes no arguments but --help and --version.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "app/registry.h"
#include "reports/printer.h"
#include "shell/curses/curses_screen.h"
#include "store/program_store.h"

namespace {

constexpr const char* kUsage =
    "Usage: vurn\n"
    "Vurn's Collection Software: keeps a collector's 1948 Bowman set.\n"
    "Look up a card and change the copies held and wanted; print what the\n"
    "collection is worth, a shopping list, and listings of the set.\n"
    "\n"
    "Works in the current folder on the card file 1948B and prints to the\n"
    "file LPT1.PRN (each report is appended to it).\n"
    "\n"
    "Keys: type over a field; Tab or Down to the next field, Shift-Tab or Up\n"
    "to the previous one; Left, Right, Home, End, Backspace and Delete inside\n"
    "a field; Enter ends the entry. On the menu, team 00 (Enter alone) ends\n"
    "the run; in the lookup, card number 000 goes back to the menu. Ctrl-C\n"
    "ends the run at once.\n"
    "\n"
    "Options:\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::printf("vurn %s\n", VURN_VERSION);
      return 0;
    }
    std::fprintf(stderr, "vurn: takes no argument but --help or --version (got '%s')\n", argv[1]);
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
    FilePrinters printers;
    ProgramCardFiles card_files;
    Devices devices{*screen, card_files, printers};
    end = run_programs(program_registry(devices), "A");
  } catch (const std::exception& e) {  // out of memory, say: the screen is restored by now
    std::fprintf(stderr, "vurn: %s\n", e.what());
    return 70;
  }  // the terminal is restored here
  if (!end.console.empty()) std::printf("\n%s\n", end.console.c_str());
  if (!end.error.empty()) std::fprintf(stderr, "%s\n", end.error.c_str());
  return end.exit_status;
}
