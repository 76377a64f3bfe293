#include "tools/cardfile_tool.h"

#include <getopt.h>

#include <cstring>
#include <filesystem>
#include <string_view>

#include "backups/auto_backup.h"
#include "backups/backup_first.h"
#include "backups/stale_pending.h"
#include "tools/checked_output.h"
#include "tools/commands.h"
#include "tools/invocation.h"
#include "tools/messages.h"

namespace {

constexpr const char* kUsageHead =
    "Usage: vurn-cardfile COMMAND [OPTION]... ARGUMENT...\n"
    "Loads, dumps, checks, sums up, lists, reprices, backs up and restores the card\n"
    "files of Vurn's Collection Software, draws a chart of one, and makes a PDF\n"
    "of a printout.\n"
    "\n"
    "Commands:\n";

constexpr const char* kUsageTail =
    "\n"
    "Options:\n"
    "  --help     show this text; after a command, that command's\n"
    "  --version  show the version\n"
    "\n"
    "An INPUT or GUIDE.csv named '-' is standard input.\n"
    "'vurn-cardfile COMMAND --help' tells more of each command.\n";

// The commands, in the order the tool's usage lists them. A new command is a
// file of its own (its usage text and its function, declared in commands.h)
// and a row here.
constexpr Command kCommands[] = {
    {"load",
     kLoadUsage,
     {{{"replace", false}, {"dry-run", false}, {kNoBackup, false}}},
     2,
     "CARDFILE and INPUT",
     load_command},
    {"dump",
     kDumpUsage,
     {{{"csv", false}, {"skip-damaged", false}}},
     1,
     "one CARDFILE",
     dump_command},
    {"check", kCheckUsage, {}, 1, "one CARDFILE", check_command},
    {"prices",
     kPricesUsage,
     {{{"dry-run", false}, {"edition", true}, {kNoBackup, false}, {"date", true}, {"undo", false}}},
     1,
     "CARDFILE and GUIDE.csv (with --undo, CARDFILE alone)",
     prices_command,
     1},
    {"summary", kSummaryUsage, {{{"csv", false}}}, 1, "one CARDFILE", summary_command},
    {"wants", kWantsUsage, {}, 1, "one CARDFILE", wants_command},
    {"trades", kTradesUsage, {}, 1, "one CARDFILE", trades_command},
    {"missing", kMissingUsage, {}, 1, "one CARDFILE", missing_command},
    {"history",
     kHistoryUsage,
     {{{"csv", false}}},
     1,
     "CARDFILE and at most one CARD",
     history_command,
     1},
    {"backup", kBackupUsage, {{{"force", false}}}, 2, "CARDFILE and DEST", backup_command},
    {"restore",
     kRestoreUsage,
     {{{"force", false}, {"dry-run", false}, {kNoBackup, false}}},
     2,
     "BACKUP and CARDFILE",
     restore_command},
    {"pdf", kPdfUsage, {{{"paper", true}}}, 2, "PRINTFILE and OUT.pdf", pdf_command},
    {"chart",
     kChartUsage,
     {{{"paper", true}, {"format", true}}},
     2,
     "CARDFILE and OUT",
     chart_command},
};

// The tool's usage, which names every command of the table by the first line
// of its own usage.
std::string tool_usage() {
  std::string usage = kUsageHead;
  for (const Command& command : kCommands) {
    std::string_view synopsis = command.usage;
    synopsis = synopsis.substr(0, synopsis.find('\n'));
    synopsis.remove_prefix(std::string_view("Usage: vurn-cardfile ").size());
    usage += "  " + std::string(synopsis) + "\n";
  }
  return usage + kUsageTail;
}

// What is wrong with the option `arg` that getopt_long answered with `c`
// (':' or '?'), the option quoted as vurn quotes it: "unknown option '-x'".
std::string option_problem(int c, const char* arg) {
  const bool long_option = std::strncmp(arg, "--", 2) == 0;
  if (c == ':') return "option '" + std::string(arg) + "' needs an argument";
  if (long_option && optopt != 0) {
    return "option '" + std::string(arg, std::strcspn(arg, "=")) + "' takes no argument";
  }
  if (long_option) return "unknown option '" + std::string(arg) + "'";
  return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
}

// The outcome of reading options: go on, or the exit status to end with.
enum class Parsed { go_on, help, version, error };

// Reads the options of `args` with getopt_long, as command-line programs do:
// options before or after operands, "--" ends the options. `command`, when
// given, names the options that are read into `given`; without it only the
// options before the command's name are read. The operands go into `given`.
Parsed read_options(const char* program, const std::vector<std::string>& args,
                    const Command* command, Invocation& given, std::string& problem) {
  std::vector<std::string> copies{program};
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(copies.size() + 1);
  for (std::string& s : copies) argv.push_back(s.data());
  argv.push_back(nullptr);
  constexpr int kFirstOwn = 256;  // getopt_long's value for the command's first option
  std::vector<option> options{{"help", no_argument, nullptr, 'h'},
                              {"version", no_argument, nullptr, 'V'}};
  if (command != nullptr) {
    for (std::size_t i = 0; i < command->options.size(); ++i) {
      const CommandOption& o = command->options[i];
      if (o.name == nullptr) continue;
      options.push_back({o.name, o.takes_argument ? required_argument : no_argument, nullptr,
                         kFirstOwn + static_cast<int>(i)});
    }
  }
  options.push_back({nullptr, 0, nullptr, 0});

  optind = 0;  // a fresh scan: the tool may run many times in one process
  opterr = 0;
  Parsed parsed = Parsed::go_on;
  const int argc = static_cast<int>(copies.size());
  for (int c; (c = getopt_long(argc, argv.data(), command == nullptr ? "+:h" : ":h", options.data(),
                               nullptr)) != -1;) {
    if (c == 'h') {
      parsed = Parsed::help;
    } else if (c == 'V') {
      if (parsed == Parsed::go_on) parsed = Parsed::version;
    } else if (c >= kFirstOwn) {
      const CommandOption& o = command->options[static_cast<std::size_t>(c - kFirstOwn)];
      given.options.emplace_back(o.name, o.takes_argument ? optarg : "");
    } else {
      problem = option_problem(c, argv[static_cast<std::size_t>(optind - 1)]);
      return Parsed::error;
    }
  }
  // getopt_long has moved the operands behind the options in argv.
  given.operands.assign(argv.begin() + optind, argv.end() - 1);
  return parsed;
}

// Runs the command of `args`; `command_name` is set to its name once it is known.
// What a killed load, backup, restore or pdf left beside the files that the
// command `name` names in `operands`, removed or moved aside, each said on
// `err`; the files only read from (an INPUT, a GUIDE.csv, a PRINTFILE) are
// not written through a new file. False when what was left could not be
// moved aside (said too): the command then changes nothing.
bool clear_leftovers(std::string_view name, const std::vector<std::string>& operands,
                     std::ostream& err) {
  const std::size_t input = name == "load" || name == "prices" ? 1
                            : name == "pdf"                    ? 0
                                                               : operands.size();
  for (std::size_t i = 0; i < operands.size(); ++i) {
    if (i == input) continue;
    const std::filesystem::path operand = operands[i];
    std::vector<std::filesystem::path> stale = remove_stale_pending(operand);
    for (std::filesystem::path& in_backups :
         remove_stale_pending_in(backup_folder_of(operand), operand.filename().string() + ".")) {
      stale.push_back(std::move(in_backups));
    }
    // A backup into a folder makes its new file there, under the card
    // file's name and the time.
    std::error_code not_a_folder;
    if (i > 0 && std::filesystem::is_directory(operand, not_a_folder)) {
      const std::string card_name = std::filesystem::path(operands[0]).filename().string() + ".";
      for (std::filesystem::path& in_folder : remove_stale_pending_in(operand, card_name)) {
        stale.push_back(std::move(in_folder));
      }
    }
    for (const std::filesystem::path& left : stale) {
      err << message_start(name, operands[0]) << "removed " << left.string()
          << ", left by a program that was killed\n";
    }
    // A file that a load, a restore or a backup makes at that name.
    const bool made_here =
        (name == "load" && i == 0) || ((name == "restore" || name == "backup") && i == 1);
    if (!made_here) continue;
    const MovedAside aside = move_aside_companions_of_missing(operand);
    for (const auto& [from, to] : aside.moved) {
      err << message_start(name, operands[0]) << "moved " << from.string() << " aside as "
          << to.string() << ": no file " << operand.string()
          << " is there, so it is no card file's\n";
    }
    if (!aside.failure.empty()) {
      err << message_start(name, operands[0]) << aside.failure << "; nothing changed\n";
      return false;
    }
  }
  return true;
}

int run_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             std::string& command_name) {
  Invocation before_command;
  std::string problem;
  switch (read_options(kTool, args, nullptr, before_command, problem)) {
    case Parsed::help:
      out << tool_usage();
      return 0;
    case Parsed::version:
      out << kTool << " " << VURN_VERSION << "\n";
      return 0;
    case Parsed::error:
      return usage_error(err, problem);
    case Parsed::go_on:
      break;
  }
  const std::vector<std::string>& rest = before_command.operands;
  if (rest.empty()) return usage_error(err, "no command given");
  if (rest[0] == "help") {
    out << tool_usage();
    return 0;
  }
  for (const Command& command : kCommands) {
    if (rest[0] != command.name) continue;
    command_name = command.name;
    Invocation given;
    const std::vector<std::string> command_args(rest.begin() + 1, rest.end());
    const std::string program = std::string(kTool) + " " + command.name;
    switch (read_options(program.c_str(), command_args, &command, given, problem)) {
      case Parsed::help:
        out << command.usage;
        return 0;
      case Parsed::version:
        out << kTool << " " << VURN_VERSION << "\n";
        return 0;
      case Parsed::error:
        return usage_error(err, std::string(command.name) + ": " + problem, command.name);
      case Parsed::go_on:
        break;
    }
    if (given.operands.size() < command.operands ||
        given.operands.size() > command.operands + command.optional_operands) {
      return usage_error(err, std::string(command.name) + " takes " + command.operand_names,
                         command.name);
    }
    if (!clear_leftovers(command.name, given.operands, err)) return 1;
    return command.run(given, out, err);
  }
  return usage_error(err, "unknown command " + rest[0]);
}

}  // namespace

int cardfile_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string command;
  int status = run_tool(args, out, err, command);
  if (const std::string failure = finish_output(out); !failure.empty()) {
    err << kTool << ": " << (command.empty() ? "" : command + ": ")
        << "standard output: " << failure << "\n";
    if (status == 0) status = 1;
  }
  return status;
}
