#include "tools/cardfile_tool.h"

#include <getopt.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "catalogue/card_record.h"
#include "store/card_store.h"
#include "tools/card_csv.h"
#include "tools/card_input.h"
#include "tools/command.h"
#include "tools/price_guide.h"

namespace {

constexpr const char* kUsage =
    "Usage: vurn-cardfile COMMAND [OPTION]... ARGUMENT...\n"
    "Loads, dumps, checks, sums up and reprices the card files of Vurn's Collection\n"
    "Software.\n"
    "\n"
    "Commands:\n"
    "  load [--replace] CARDFILE INPUT  write the cards of INPUT into CARDFILE\n"
    "  dump [--csv] CARDFILE            write every card, in write order\n"
    "  check CARDFILE                   verify a card file and count its cards\n"
    "  prices [--dry-run] [--edition TEXT] CARDFILE GUIDE.csv\n"
    "                                   take the prices of a new guide edition\n"
    "  summary [--csv] CARDFILE         how complete the set is, and what it is worth\n"
    "  wants CARDFILE                   the cards still wanted, as CSV\n"
    "  trades CARDFILE                  the spare copies, as CSV\n"
    "  history [--csv] CARDFILE         the value after each price update\n"
    "\n"
    "Options:\n"
    "  --help     show this text; after a command, that command's\n"
    "  --version  show the version\n"
    "\n"
    "'vurn-cardfile COMMAND --help' tells more of each command.\n";

constexpr const char* kLoadUsage =
    "Usage: vurn-cardfile load [--replace] CARDFILE INPUT\n"
    "Creates CARDFILE and writes the cards of INPUT in their order, which becomes\n"
    "the write order. INPUT holds fixed 100-character records, one a line, or CSV\n"
    "whose first line is the header\n"
    "  card_number,alpha_suffix,first_name,last_name,special_code_1,special_code_2,\n"
    "  buy_price,sell_price,inventory,required[,spare]\n"
    "Lines before the data that begin with '#' are comments. A bad line stops the\n"
    "load and nothing is written. A CARDFILE that holds cards is refused unless\n"
    "--replace is given; the new cards then replace the old ones at once.\n";

constexpr const char* kDumpUsage =
    "Usage: vurn-cardfile dump [--csv] CARDFILE\n"
    "Writes every card of CARDFILE in write order on standard output, as fixed\n"
    "100-character records or, with --csv, as CSV with a header line. Loading a\n"
    "dump gives back the same records. A damaged record stops the dump: it is\n"
    "named on standard error, and the exit status is 1.\n";

constexpr const char* kCheckUsage =
    "Usage: vurn-cardfile check CARDFILE\n"
    "Verifies that CARDFILE is a sound card file: its marks and schema, SQLite's\n"
    "integrity check, and every record: stored as 100 bytes, digits in every\n"
    "number, price and count, printable characters elsewhere, no card 000, and\n"
    "unique keys. Prints the number of cards, of copies held and of copies\n"
    "wanted. Exit status 0 when the file is sound, 1 with each problem listed.\n";

constexpr const char* kPricesUsage =
    "Usage: vurn-cardfile prices [--dry-run] [--edition TEXT] CARDFILE GUIDE.csv\n"
    "Takes the prices of a new edition of the price guide. GUIDE.csv is CSV with\n"
    "the header\n"
    "  card_number,alpha_suffix,buy_price,sell_price\n"
    "and one row per card. The buying and selling prices of every listed card\n"
    "change at once, and nothing else of any card. A row for a card that is not\n"
    "in CARDFILE, or a bad row, refuses the whole update and names the lines.\n"
    "An update that changes a price adds, at once, a row to the price history:\n"
    "the time (UTC), the edition, and the value at selling prices and the cost to\n"
    "complete before and after. The edition is TEXT, or else the name of GUIDE.csv\n"
    "without its folder; it has 1 to 80 characters and no control character.\n"
    "--dry-run shows what would change and changes nothing.\n";

constexpr const char* kSummaryUsage =
    "Usage: vurn-cardfile summary [--csv] CARDFILE\n"
    "Prints, one labelled line each: the cards in CARDFILE and those held (more\n"
    "than no copies), with the per cent of the set held, to one decimal, rounded\n"
    "half up; the copies held; the rookie cards (special code RC) held and in the\n"
    "file; the value at selling prices, as the collection-price report totals it;\n"
    "and the cards still wanted (more copies wanted than held) with the cost to\n"
    "complete at buying prices, as the shopping list totals it. With --csv, the\n"
    "same as a header line and one row, amounts without thousands separators.\n"
    "A damaged record stops it: it is named on standard error, exit status 1.\n";

constexpr const char* kWantsUsage =
    "Usage: vurn-cardfile wants CARDFILE\n"
    "Writes, as CSV in card order, each card of which more copies are wanted than\n"
    "held, with the copies needed and the buying price. The header is\n"
    "  card_number,alpha_suffix,first_name,last_name,needed,buy_price\n"
    "A damaged record stops it: it is named on standard error, exit status 1.\n";

constexpr const char* kTradesUsage =
    "Usage: vurn-cardfile trades CARDFILE\n"
    "Writes, as CSV in card order, each card of which more copies are held than\n"
    "wanted, with the extra copies and the selling price. The header is\n"
    "  card_number,alpha_suffix,first_name,last_name,extra,sell_price\n"
    "A damaged record stops it: it is named on standard error, exit status 1.\n";

constexpr const char* kHistoryUsage =
    "Usage: vurn-cardfile history [--csv] CARDFILE\n"
    "Prints one line for each price update of CARDFILE, oldest first: the date\n"
    "(UTC), the edition, the value at selling prices after the update and its\n"
    "change, and a bar of '#', 40 for the largest value and the others in\n"
    "proportion, rounded half up. With --csv, every row with its time, the values\n"
    "and the costs to complete before and after, and no bar.\n";

// An option of a command, without its dashes, and whether it takes an argument.
struct CommandOption {
  const char* name;
  bool takes_argument;
};

struct Command {
  const char* name;
  const char* usage;
  std::array<CommandOption, 2> options;  // the unused ones have no name
  std::size_t operands;
  const char* operand_names;
  Run run;
};

bool read_input(const std::string& name, std::string& text) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

int load(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& cardfile = given.operands[0];
  const std::string& input_name = given.operands[1];
  const std::string what = message_start("load", cardfile);
  std::string text;
  if (!read_input(input_name, text)) {
    err << what << "cannot read " << input_name << "\n";
    return 1;
  }
  std::vector<CardRecord> cards;
  std::string error;
  if (!parse_cards(text, cards, error)) {
    err << what << input_name << ", " << error << "; nothing loaded\n";
    return 1;
  }

  std::error_code no_file;
  const auto size = std::filesystem::file_size(cardfile, no_file);
  const bool existed = !no_file && size > 0;  // a new card file is removed again on failure
  CardStore store;
  if (const FileStatus opened = store.open(cardfile, StoreMode::create); opened.is_failure()) {
    err << what << "cannot open: " << describe(opened) << "\n";
    return 1;
  }
  auto fail = [&](const std::string& why) {
    err << what << why << "; nothing loaded\n";
    store.close();
    std::error_code ignored;
    if (!existed) std::filesystem::remove(cardfile, ignored);
    return 1;
  };
  bool held_cards = false;
  if (store.load(cards, given.has("replace"), held_cards).is_failure()) {
    return fail("cannot write: " + store.error_message());
  }
  if (held_cards) return fail("it holds cards already (give --replace to replace them)");
  out << "loaded " << cards.size() << " cards into " << cardfile << "\n";
  return 0;
}

int dump(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& cardfile = given.operands[0];
  const std::string what = message_start("dump", cardfile);
  CardStore store;
  if (const FileStatus opened = store.open(cardfile, StoreMode::read_only); opened.is_failure()) {
    err << what << "cannot open: " << describe(opened) << "\n";
    return 1;
  }
  const bool csv = given.has("csv");
  if (csv) out << kCsvHeader << ",spare\r\n";
  std::string damaged;
  const FileStatus read = store.for_each(RecordOrder::write, [&](const StoredRecord& record) {
    if (record.fault != RecordFault::none) {
      damaged = record_problem(record);
      return false;
    }
    const CardRecord card = CardRecord::from_bytes(record.bytes);
    if (csv) {
      out << card_to_csv(card) << "\r\n";
    } else {
      out << card.bytes() << "\n";
    }
    return true;
  });
  if (!damaged.empty()) {
    err << what << damaged << "; the output is incomplete\n";
    return 1;
  }
  if (read.is_failure()) {
    err << what << "cannot read: " << store.error_message() << "; the output is incomplete\n";
    return 1;
  }
  return 0;
}

int check(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& name = given.operands[0];
  const std::string what = message_start("check", name);
  CardStore store;
  if (const FileStatus opened = store.open(name, StoreMode::read_only); opened.is_failure()) {
    err << what << describe(opened) << "\n";
    return 1;
  }
  std::vector<std::string> problems;
  std::vector<std::string> integrity;
  if (store.integrity_check(integrity).is_failure()) {
    problems.push_back("the integrity check cannot finish: " + store.error_message());
  }
  for (const std::string& row : integrity) problems.push_back("integrity: " + row);
  std::set<std::string> keys;
  std::uint64_t cards = 0;
  std::uint64_t held = 0;
  std::uint64_t wanted = 0;
  const FileStatus read = store.for_each(RecordOrder::write, [&](const StoredRecord& record) {
    ++cards;
    if (record.fault != RecordFault::none) {
      problems.push_back(record_problem(record));
      return true;
    }
    const CardRecord card = CardRecord::from_bytes(record.bytes);
    const std::string at = "record " + std::to_string(record.seq) + ", card \"" +
                           std::string(card.card_key()) + "\": ";
    if (card.card_number() == "000") problems.push_back(at + "card number 000");
    if (!keys.insert(std::string(card.card_key())).second)
      problems.push_back(at + "is there twice");
    held += digits_value(card.inventory());
    wanted += digits_value(card.required());
    return true;
  });
  if (read.is_failure()) {
    problems.push_back("cannot read every record: " + store.error_message());
  }
  out << name << ": " << cards << " cards, " << held << " copies held, " << wanted
      << " copies wanted\n";
  for (const std::string& p : problems) err << what << p << "\n";
  if (!problems.empty()) return 1;
  out << name << ": sound\n";
  return 0;
}

int usage_error(std::ostream& err, const std::string& what, const char* usage) {
  err << kTool << ": " << what << "\n" << usage;
  return 2;
}

int prices(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& cardfile = given.operands[0];
  const std::string& guide_name = given.operands[1];
  const bool dry_run = given.has("dry-run");
  const std::string what = message_start("prices", cardfile);
  const bool named = given.has("edition");
  const std::string edition =
      named ? given.value("edition") : std::filesystem::path(guide_name).filename().string();
  if (const std::string fault = edition_fault(edition); !fault.empty()) {
    return usage_error(
        err,
        named ? "prices: the edition " + fault
              : "prices: the edition, the guide's file name, " + fault + "; give --edition TEXT",
        kPricesUsage);
  }
  std::string text;
  if (!read_input(guide_name, text)) {
    err << what << "cannot read " << guide_name << "\n";
    return 1;
  }
  std::vector<GuidePrice> guide;
  std::vector<std::string> errors;
  parse_guide(text, guide, errors);

  CardStore store;
  if (const FileStatus opened = store.open(cardfile, StoreMode::existing); opened.is_failure()) {
    err << what << "cannot open: " << describe(opened) << "\n";
    return 1;
  }
  std::vector<NewPrice> prices;
  prices.reserve(guide.size());
  for (const GuidePrice& p : guide) prices.push_back({p.card_key, p.buy_price, p.sell_price});
  PriceUpdate update;
  if (store.update_prices(prices, edition, !dry_run && errors.empty(), update).is_failure()) {
    err << what << "cannot write: " << store.error_message() << "; nothing changed\n";
    return 1;
  }
  for (std::size_t i : update.missing) {
    errors.push_back("line " + std::to_string(guide[i].line) + ": card " + guide[i].card_key +
                     " is not in the card file");
  }
  for (std::size_t i : update.unsound) {
    errors.push_back("line " + std::to_string(guide[i].line) + ": card " + guide[i].card_key +
                     " is damaged in the card file");
  }
  if (!errors.empty()) {
    for (const std::string& e : errors) err << what << guide_name << ", " << e << "\n";
    err << what << "nothing changed\n";
    return 1;
  }
  if (update.damaged) {
    const DamagedRecord& d = *update.damaged;
    err << what << record_problem({d.seq, d.bytes, d.type, d.fault})
        << "; the value cannot be counted, nothing changed\n";
    return 1;
  }
  for (const PriceUpdate::Change& c : update.changes) {
    out << "card " << c.before.card_key() << ": buy " << price_text(c.before.buy_price()) << " -> "
        << price_text(c.after.buy_price()) << ", sell " << price_text(c.before.sell_price())
        << " -> " << price_text(c.after.sell_price()) << "\n";
  }
  if (!update.changes.empty()) {
    out << "value at selling prices " << amount_text(update.before.value) << " -> "
        << amount_text(update.after.value) << ", cost to complete "
        << amount_text(update.before.cost_to_complete) << " -> "
        << amount_text(update.after.cost_to_complete) << "\n";
  }
  if (dry_run) {
    out << update.changes.size() << " cards would change; nothing changed (dry run)\n";
  } else if (update.recorded) {
    out << update.changes.size() << " cards changed; recorded in the price history as " << edition
        << "\n";
  } else {
    out << "0 cards changed\n";
  }
  return 0;
}

constexpr Command kCommands[] = {
    {"load", kLoadUsage, {{{"replace", false}}}, 2, "CARDFILE and INPUT", load},
    {"dump", kDumpUsage, {{{"csv", false}}}, 1, "one CARDFILE", dump},
    {"check", kCheckUsage, {}, 1, "one CARDFILE", check},
    {"prices",
     kPricesUsage,
     {{{"dry-run", false}, {"edition", true}}},
     2,
     "CARDFILE and GUIDE.csv",
     prices},
    {"summary", kSummaryUsage, {{{"csv", false}}}, 1, "one CARDFILE", summary},
    {"wants", kWantsUsage, {}, 1, "one CARDFILE", wants},
    {"trades", kTradesUsage, {}, 1, "one CARDFILE", trades},
    {"history", kHistoryUsage, {{{"csv", false}}}, 1, "one CARDFILE", history},
};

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
    } else if (c == ':') {
      problem = std::string("option ") + argv[static_cast<std::size_t>(optind - 1)] +
                " needs an argument";
      return Parsed::error;
    } else {
      problem = std::string("unknown option ") + argv[static_cast<std::size_t>(optind - 1)];
      return Parsed::error;
    }
  }
  // getopt_long has moved the operands behind the options in argv.
  given.operands.assign(argv.begin() + optind, argv.end() - 1);
  return parsed;
}

}  // namespace

int cardfile_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Invocation before_command;
  std::string problem;
  switch (read_options(kTool, args, nullptr, before_command, problem)) {
    case Parsed::help:
      out << kUsage;
      return 0;
    case Parsed::version:
      out << kTool << " " << VURN_VERSION << "\n";
      return 0;
    case Parsed::error:
      return usage_error(err, problem, kUsage);
    case Parsed::go_on:
      break;
  }
  const std::vector<std::string>& rest = before_command.operands;
  if (rest.empty()) return usage_error(err, "no command given", kUsage);
  if (rest[0] == "help") {
    out << kUsage;
    return 0;
  }
  for (const Command& command : kCommands) {
    if (rest[0] != command.name) continue;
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
        return usage_error(err, std::string(command.name) + ": " + problem, command.usage);
      case Parsed::go_on:
        break;
    }
    if (given.operands.size() != command.operands) {
      return usage_error(err, std::string(command.name) + " takes " + command.operand_names,
                         command.usage);
    }
    return command.run(given, out, err);
  }
  return usage_error(err, "unknown command " + rest[0], kUsage);
}
