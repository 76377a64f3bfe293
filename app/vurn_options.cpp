/*
 * Turns the command line into a VurnCommandLine and makes the usage text, both from one table of
 * options. The reader builds getopt_long's arrays from the table, then maps each value that comes
 * back to its row and records the long name with the argument. The first usage error ends the
 * reading; help and version are decided only once the whole line has been read. It keeps its place
 * in getopt's global variables, so two readings must not run at the same time.
 */
#include "app/vurn_options.h"

#include <getopt.h>

#include <cstring>
#include <string_view>
#include <utility>

namespace {

// The options of vurn. A new option is one row here; its usage line is made
// from the row, and the program reads it from VurnCommandLine by its name.
struct VurnOption {
  const char* name;      // the long name, after "--"
  char short_name;       // after "-", or 0 for none
  const char* argument;  // the name of its argument in the usage, or nullptr for none
  const char* help;
};

constexpr VurnOption kOptions[] = {
    {"printer", 0, "DEST",
     "print the reports to DEST: a file, appended to; 'lp', each\n"
     "                      report a job for the default printer of the CUPS print\n"
     "                      server; or 'lp:QUEUE', a job for that queue. The default\n"
     "                      is $VURN_PRINTER, else the file LPT1.PRN"},
    {"help", 'h', nullptr, "show this text"},
    {"version", 0, nullptr, "show the version"},
};

constexpr const char* kUsageHead =
    "Usage: vurn [OPTION]...\n"
    "Vurn's Collection Software: keeps a collector's 1948 Bowman set.\n"
    "Look up a card and change the copies held and wanted; print what the\n"
    "collection is worth, a shopping list, and listings of the set.\n"
    "\n"
    "Works in the current folder on the card file 1948B and prints to the\n"
    "file LPT1.PRN (each report is appended to it), or to the printer DEST.\n"
    "\n"
    "Keys: type over a field; Tab or Down to the next field, Shift-Tab or Up\n"
    "to the previous one (a full field moves on by itself, and a Tab typed at\n"
    "once after that stays there); Left, Right, Home, End, Backspace and Delete\n"
    "inside a field; Enter ends the entry. On a line typed after a message,\n"
    "Ctrl-U clears it and Ctrl-W erases a word. On the menu, team 00 (Enter\n"
    "alone) ends the run; in the lookup, card number 000 goes back to the menu.\n"
    "Ctrl-C ends the run at once.\n"
    "\n"
    "Options:\n";

// getopt_long's value for the option of row i of the table.
constexpr int kFirstRow = 256;

std::string option_text(const char* arg) { return std::string("'") + arg + "'"; }

}  // namespace

// Tells an option given with an empty argument from one not given, which value() cannot: after
// "--printer=" this is true while value() is "".
bool VurnCommandLine::has(const std::string& name) const {
  for (const auto& [given, argument] : options) {
    if (given == name) return true;
  }
  return false;
}

std::string VurnCommandLine::value(const std::string& name) const {
  std::string found;
  for (const auto& [given, argument] : options) {
    // No early return, so the last one wins: "--printer a --printer lp" gives "lp".
    if (given == name) found = argument;
  }
  return found;
}

std::string vurn_usage() {
  std::string usage = kUsageHead;
  for (const VurnOption& o : kOptions) {
    std::string names = o.short_name != 0 ? std::string("-") + o.short_name + ", " : "    ";
    names += std::string("--") + o.name;
    if (o.argument != nullptr) names += std::string(" ") + o.argument;
    // Pads the names to 20 characters so the help texts line up, and leaves one space after longer
    // names. "    --printer DEST" has 18 characters and gets two spaces.
    names.resize(names.size() < 20 ? 20 : names.size() + 1, ' ');
    usage += "  " + names + o.help + "\n";
  }
  return usage;
}

VurnCommandLine read_vurn_command_line(int argc, char** argv) {
  std::vector<option> options;
  std::string short_options = ":";  // a missing argument is told apart from an unknown option
  for (std::size_t i = 0; i < std::size(kOptions); ++i) {
    const VurnOption& o = kOptions[i];
    const int has_argument = o.argument != nullptr ? required_argument : no_argument;
    // Row numbers start above every character, so they cannot clash with a short name, ':' or '?'.
    // Here printer gets 256, help gets 'h' and version gets 258.
    const int value = o.short_name != 0 ? o.short_name : kFirstRow + static_cast<int>(i);
    options.push_back({o.name, has_argument, nullptr, value});
    if (o.short_name != 0) {
      short_options += o.short_name;
      if (o.argument != nullptr) short_options += ':';
    }
  }
  // getopt_long finds the end of the array by this all-zero row.
  options.push_back({nullptr, 0, nullptr, 0});

  VurnCommandLine line;
  optind = 0;  // a fresh scan, also when called again in one process
  // Keeps getopt_long from printing its own messages; the caller prints `problem` instead.
  opterr = 0;
  auto fail = [&](std::string problem) {
    line.outcome = VurnCommandLine::Outcome::usage_error;
    line.problem = std::move(problem);
    return line;
  };
  for (int c;
       (c = getopt_long(argc, argv, short_options.c_str(), options.data(), nullptr)) != -1;) {
    const char* arg = argv[optind - 1];
    if (c == ':') return fail("option " + option_text(arg) + " needs an argument");
    if (c == '?') {
      // For a long option given an unwanted argument optopt holds that option's value, and for an
      // unknown one it is 0. "--help=x" is cut at the "=" and reported as '--help'.
      if (std::strncmp(arg, "--", 2) == 0 && optopt != 0) {
        const std::string_view name(arg, std::strcspn(arg, "="));
        return fail("option '" + std::string(name) + "' takes no argument");
      }
      if (std::strncmp(arg, "--", 2) == 0) return fail("unknown option " + option_text(arg));
      return fail(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
    }
    for (std::size_t i = 0; i < std::size(kOptions); ++i) {
      const VurnOption& o = kOptions[i];
      // Must compute the same value as the loop that filled `options`. The row's long name is
      // stored, so "-h" and "--help" are both found by has("help").
      if (c == (o.short_name != 0 ? o.short_name : kFirstRow + static_cast<int>(i))) {
        line.options.emplace_back(o.name, o.argument != nullptr ? optarg : "");
      }
    }
  }
  // Tested before help and version, so "vurn x --help" is a usage error and shows no help.
  if (optind < argc) return fail("unexpected argument " + option_text(argv[optind]));
  // Help wins over version in whichever order they were given; with neither, the outcome stays
  // `run`.
  if (line.has("help")) {
    line.outcome = VurnCommandLine::Outcome::help;
  } else if (line.has("version")) {
    line.outcome = VurnCommandLine::Outcome::version;
  }
  return line;
}
