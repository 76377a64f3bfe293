#include "tools/cardfile_tool.h"

#include <getopt.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "catalogue/card_record.h"
#include "store/card_store.h"
#include "tools/card_csv.h"
#include "tools/card_input.h"
#include "tools/price_guide.h"

namespace {

constexpr const char* kTool = "vurn-cardfile";

constexpr const char* kUsage =
    "Usage: vurn-cardfile COMMAND [OPTION]... ARGUMENT...\n"
    "Loads, dumps, checks and reprices the card files of Vurn's Collection Software.\n"
    "\n"
    "Commands:\n"
    "  load [--replace] CARDFILE INPUT  write the cards of INPUT into CARDFILE\n"
    "  dump [--csv] CARDFILE            write every card, in write order\n"
    "  check CARDFILE                   verify a card file and count its cards\n"
    "  prices [--dry-run] CARDFILE GUIDE.csv\n"
    "                                   take the prices of a new guide edition\n"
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
    "Usage: vurn-cardfile prices [--dry-run] CARDFILE GUIDE.csv\n"
    "Takes the prices of a new edition of the price guide. GUIDE.csv is CSV with\n"
    "the header\n"
    "  card_number,alpha_suffix,buy_price,sell_price\n"
    "and one row per card. The buying and selling prices of every listed card\n"
    "change at once, and nothing else of any card. A row for a card that is not\n"
    "in CARDFILE, or a bad row, refuses the whole update and names the lines.\n"
    "--dry-run shows what would change and changes nothing.\n";

// What a command was given: whether its one option was, and its operands.
struct Invocation {
  bool flag = false;
  std::vector<std::string> operands;
};

using Run = int (*)(const Invocation&, std::ostream&, std::ostream&);

struct Command {
  const char* name;
  const char* usage;
  const char* flag;  // the command's one option, without its dashes, or nullptr
  std::size_t operands;
  const char* operand_names;
  Run run;
};

std::string describe(FileStatus status) {
  switch (status.file_class()) {
    case '3':
      if (status == FileStatus::not_a_card_file()) return "not a card file";
      if (status == FileStatus::no_permission()) return "no permission";
      if (status == FileStatus::cannot_create()) return "no such file, or it cannot be created";
      return "the file cannot be used";
    case '9':
      if (status == FileStatus::locked()) return "the file is locked by another program";
      return "the file is damaged or cannot be read";
    default:
      return "file status " + status.text();
  }
}

std::string record_problem(const StoredRecord& record) {
  return "record " + std::to_string(record.seq) + ", card " + shown_key(record.bytes) + ": " +
         record_fault_text(record.fault, record.bytes, record.type);
}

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
  const std::string what = std::string(kTool) + ": load " + cardfile + ": ";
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
  if (store.load(cards, given.flag, held_cards).is_failure()) {
    return fail("cannot write: " + store.error_message());
  }
  if (held_cards) return fail("it holds cards already (give --replace to replace them)");
  out << "loaded " << cards.size() << " cards into " << cardfile << "\n";
  return 0;
}

int dump(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& cardfile = given.operands[0];
  const std::string what = std::string(kTool) + ": dump " + cardfile + ": ";
  CardStore store;
  if (const FileStatus opened = store.open(cardfile, StoreMode::read_only); opened.is_failure()) {
    err << what << "cannot open: " << describe(opened) << "\n";
    return 1;
  }
  const bool csv = given.flag;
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
  const std::string what = std::string(kTool) + ": check " + name + ": ";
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
    const std::string at =
        "record " + std::to_string(record.seq) + ", card " + shown_key(record.bytes) + ": ";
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

int prices(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& cardfile = given.operands[0];
  const std::string& guide_name = given.operands[1];
  const bool dry_run = given.flag;
  const std::string what = std::string(kTool) + ": prices " + cardfile + ": ";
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
  if (store.update_prices(prices, !dry_run && errors.empty(), update).is_failure()) {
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
  for (const PriceUpdate::Change& c : update.changes) {
    out << "card " << c.before.card_key() << ": buy " << price_text(c.before.buy_price()) << " -> "
        << price_text(c.after.buy_price()) << ", sell " << price_text(c.before.sell_price())
        << " -> " << price_text(c.after.sell_price()) << "\n";
  }
  if (dry_run) {
    out << update.changes.size() << " cards would change; nothing changed (dry run)\n";
  } else {
    out << update.changes.size() << " cards changed\n";
  }
  return 0;
}

constexpr Command kCommands[] = {
    {"load", kLoadUsage, "replace", 2, "CARDFILE and INPUT", load},
    {"dump", kDumpUsage, "csv", 1, "one CARDFILE", dump},
    {"check", kCheckUsage, nullptr, 1, "one CARDFILE", check},
    {"prices", kPricesUsage, "dry-run", 2, "CARDFILE and GUIDE.csv", prices},
};

int usage_error(std::ostream& err, const std::string& what, const char* usage) {
  err << kTool << ": " << what << "\n" << usage;
  return 2;
}

// The outcome of reading options: go on, or the exit status to end with.
enum class Parsed { go_on, help, version, error };

// Reads the options of `args` with getopt_long, as command-line programs do:
// options before or after operands, "--" ends the options. `flag` is the one
// option of a command, if any; `stop_at_operand` reads only the options before
// the command's name. The operands are left in `operands`.
Parsed read_options(const char* program, const std::vector<std::string>& args, const char* flag,
                    bool stop_at_operand, bool& flag_seen, std::vector<std::string>& operands,
                    std::string& unknown) {
  std::vector<std::string> copies{program};
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(copies.size() + 1);
  for (std::string& s : copies) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<option> options{{"help", no_argument, nullptr, 'h'},
                              {"version", no_argument, nullptr, 'V'}};
  if (flag != nullptr) options.push_back({flag, no_argument, nullptr, 'f'});
  options.push_back({nullptr, 0, nullptr, 0});

  optind = 0;  // a fresh scan: the tool may run many times in one process
  opterr = 0;
  Parsed parsed = Parsed::go_on;
  const int argc = static_cast<int>(copies.size());
  for (int c; (c = getopt_long(argc, argv.data(), stop_at_operand ? "+h" : "h", options.data(),
                               nullptr)) != -1;) {
    if (c == 'h') {
      parsed = Parsed::help;
    } else if (c == 'V') {
      if (parsed == Parsed::go_on) parsed = Parsed::version;
    } else if (c == 'f') {
      flag_seen = true;
    } else {
      unknown = argv[static_cast<std::size_t>(optind - 1)];
      return Parsed::error;
    }
  }
  // getopt_long has moved the operands behind the options in argv.
  operands.assign(argv.begin() + optind, argv.end() - 1);
  return parsed;
}

}  // namespace

int cardfile_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool no_flag = false;
  std::vector<std::string> rest;
  std::string unknown;
  switch (read_options(kTool, args, nullptr, true, no_flag, rest, unknown)) {
    case Parsed::help:
      out << kUsage;
      return 0;
    case Parsed::version:
      out << kTool << " " << VURN_VERSION << "\n";
      return 0;
    case Parsed::error:
      return usage_error(err, "unknown option " + unknown, kUsage);
    case Parsed::go_on:
      break;
  }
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
    switch (read_options(program.c_str(), command_args, command.flag, false, given.flag,
                         given.operands, unknown)) {
      case Parsed::help:
        out << command.usage;
        return 0;
      case Parsed::version:
        out << kTool << " " << VURN_VERSION << "\n";
        return 0;
      case Parsed::error:
        return usage_error(err, std::string(command.name) + ": unknown option " + unknown,
                           command.usage);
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
