#include "tools/cardfile_tool.h"

#include <getopt.h>

#include <array>
#include <filesystem>
#include <string_view>

#include "catalogue/card_record.h"
#include "store/batch_store.h"
#include "store/card_backup.h"
#include "store/card_check.h"
#include "store/card_file_diagnosis.h"
#include "store/pending_file.h"
#include "store/stale_pending.h"
#include "tools/card_csv.h"
#include "tools/card_input.h"
#include "tools/checked_output.h"
#include "tools/command.h"
#include "tools/input_file.h"
#include "tools/price_guide.h"

namespace {

constexpr const char* kUsageHead =
    "Usage: vurn-cardfile COMMAND [OPTION]... ARGUMENT...\n"
    "Loads, dumps, checks, sums up, reprices, backs up and restores the card files\n"
    "of Vurn's Collection Software.\n"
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

constexpr const char* kLoadUsage =
    "Usage: vurn-cardfile load [--replace] CARDFILE INPUT\n"
    "Creates CARDFILE and writes the cards of INPUT in their order, which becomes\n"
    "the write order. INPUT holds fixed 100-character records, one a line, or CSV\n"
    "whose first line is the header\n"
    "  card_number,alpha_suffix,first_name,last_name,special_code_1,special_code_2,\n"
    "  buy_price,sell_price,inventory,required[,spare]\n"
    "Lines before the data that begin with '#' are comments. A bad line, or an\n"
    "INPUT with no cards, stops the load and nothing is written. A CARDFILE that\n"
    "holds cards is refused unless --replace is given; the new cards then replace\n"
    "the old ones at once. A new CARDFILE appears only when it is whole.\n";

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
    "unique keys. Prints the card file's version, the number of cards, of copies\n"
    "held and of copies wanted. Exit status 0 when the file is sound, 1 with each\n"
    "problem listed. A file of version 1 is read as it is; the first command or\n"
    "program that writes to it makes it version 2.\n";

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
    "without its folder; it has 1 to 80 characters, not all blank, and no control\n"
    "or invisible format character (a direction mark, a zero-width space).\n"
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

constexpr const char* kBackupUsage =
    "Usage: vurn-cardfile backup [--force] CARDFILE DEST\n"
    "Copies CARDFILE to DEST through SQLite, safely while vurn runs: an update in\n"
    "progress is waited for, for a few seconds. The copy is written beside DEST,\n"
    "synced to disk, checked as the check command does, and only then renamed to\n"
    "DEST. A DEST that exists is refused unless --force is given, and DEST may\n"
    "not be CARDFILE. On any failure DEST is left as it was.\n";

constexpr const char* kRestoreUsage =
    "Usage: vurn-cardfile restore [--force] BACKUP CARDFILE\n"
    "Checks BACKUP as the check command does, then writes it whole into CARDFILE\n"
    "through SQLite, under the card file's lock: a journal that a killed program\n"
    "left beside CARDFILE is dealt with first, and a running vurn reads the\n"
    "restored cards next. CARDFILE is changed whole or not at all; a missing one\n"
    "is made. A damaged CARDFILE (cut short, damaged pages, switched to WAL,\n"
    "unsound records, a journal that is not its own) is kept aside, with its\n"
    "journal, under a name that is printed, and the backup takes its place. A\n"
    "CARDFILE that is not a card file at all is refused unless --force is given;\n"
    "it is then kept aside in the same way. Do not copy a backup over a card file\n"
    "with cp: SQLite would play a journal left beside it into the copy.\n";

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

// "1 card", "2 cards": a count and its noun.
std::string count_of(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string counts_text(const CardFileCheck& check) {
  return count_of(check.cards, "card", "cards") + ", " +
         count_of(check.held, "copy held", "copies held") + ", " +
         count_of(check.wanted, "copy wanted", "copies wanted");
}

// Loads the cards into a card file that is not there yet (or is empty): the
// file is made under another name and renamed into place once it is whole.
int load_new(const std::string& cardfile, const std::vector<CardRecord>& cards, bool replace_empty,
             const std::string& what, std::ostream& out, std::ostream& err) {
  PendingFile pending;
  std::string why;
  if (!pending.create(cardfile, why)) {
    err << what << "cannot create: " << why << "; nothing loaded\n";
    return 1;
  }
  {
    BatchStore store;
    if (const FileStatus made = store.open(pending.path(), StoreMode::create); made.is_failure()) {
      err << what << "cannot create: " << describe(made) << "; nothing loaded\n";
      return 1;
    }
    bool held_cards = false;
    if (store.load(cards, false, held_cards).is_failure()) {
      err << what << "cannot write: " << store.error_message() << "; nothing loaded\n";
      return 1;
    }
  }
  if (!pending.put_in_place(replace_empty, why)) {
    err << what << "cannot create: " << why << "; nothing loaded\n";
    return 1;
  }
  out << "loaded " << count_of(cards.size(), "card", "cards") << " into " << cardfile << "\n";
  return 0;
}

int load(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& cardfile = given.operands[0];
  const std::string input = input_name(given.operands[1]);
  const std::string what = message_start("load", cardfile);
  std::string text;
  std::string why;
  const InputLimits limits;
  if (!read_input(given.operands[1], text, why, &limits)) {
    err << what << "cannot read " << input << ": " << why << "; nothing loaded\n";
    return 1;
  }
  std::vector<CardRecord> cards;
  std::string error;
  if (!parse_cards(text, cards, error)) {
    err << what << input << ", " << error << "; nothing loaded\n";
    return 1;
  }
  if (cards.empty()) {
    err << what << input << " holds no cards; nothing changed\n";
    return 1;
  }
  std::string().swap(text);  // the cards hold it all now

  std::error_code unknown;
  const std::filesystem::file_status there = std::filesystem::status(cardfile, unknown);
  const bool empty_file = std::filesystem::is_regular_file(there) &&
                          std::filesystem::file_size(cardfile, unknown) == 0 && !unknown;
  if (there.type() == std::filesystem::file_type::not_found || empty_file) {
    return load_new(cardfile, cards, empty_file, what, out, err);
  }
  BatchStore store;
  if (const FileStatus opened = store.open(cardfile, StoreMode::existing); opened.is_failure()) {
    err << what << "cannot open: " << describe_open(opened, store) << "\n";
    return 1;
  }
  bool held_cards = false;
  if (store.load(cards, given.has("replace"), held_cards).is_failure()) {
    err << what << "cannot write: " << store.error_message() << "; nothing loaded\n";
    return 1;
  }
  if (held_cards) {
    err << what << "it holds cards already (give --replace to replace them); nothing loaded\n";
    return 1;
  }
  out << "loaded " << count_of(cards.size(), "card", "cards") << " into " << cardfile << "\n";
  return 0;
}

int dump(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& cardfile = given.operands[0];
  const std::string what = message_start("dump", cardfile);
  BatchStore store;
  if (const FileStatus opened = store.open(cardfile, StoreMode::read_only); opened.is_failure()) {
    err << what << "cannot open: " << describe_open(opened, store) << "\n";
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
    return static_cast<bool>(out);  // output that fails ends the pass
  });
  return pass_status(what, damaged, read, store, err);
}

int check(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& name = given.operands[0];
  const std::string what = message_start("check", name);
  CardFileCheck result;
  if (const FileStatus opened = check_card_file(name, result); opened.is_failure()) {
    err << what
        << (result.refusal.empty() ? describe_version(opened, result.newer_version)
                                   : result.refusal);
    if (result.refusal == "not a card file") {
      err << "; if it is to be the card file, restore a backup over it: vurn-cardfile restore "
             "--force BACKUP "
          << name;
    }
    err << "\n";
    return 1;
  }
  out << name << ": " << counts_text(result) << ", card file version " << result.version << "\n";
  for (const std::string& p : result.problems) err << what << p << "\n";
  if (!result.sound()) {
    err << what << "a damaged card file; restore a backup over it: vurn-cardfile restore BACKUP "
        << name << "\n";
    return 1;
  }
  out << name << ": sound\n";
  return 0;
}

int usage_error(std::ostream& err, const std::string& what, std::string_view usage) {
  err << kTool << ": " << what << "\n" << usage;
  return 2;
}

int prices(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& cardfile = given.operands[0];
  const std::string guide_name = input_name(given.operands[1]);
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
  std::string why;
  const InputLimits limits;
  if (!read_input(given.operands[1], text, why, &limits)) {
    err << what << "cannot read " << guide_name << ": " << why << "; nothing changed\n";
    return 1;
  }
  std::vector<GuidePrice> guide;
  std::vector<std::string> errors;
  parse_guide(text, guide, errors);
  if (guide.empty() && errors.empty()) {
    err << what << guide_name << " holds no prices; nothing changed\n";
    return 1;
  }

  BatchStore store;
  if (const FileStatus opened =
          store.open(cardfile, dry_run ? StoreMode::trial : StoreMode::existing);
      opened.is_failure()) {
    err << what << "cannot open: " << describe_open(opened, store) << "\n";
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
    errors.push_back("line " + std::to_string(guide[i].line) + ": card " +
                     key_text(guide[i].card_key) + " is not in the card file");
  }
  for (std::size_t i : update.unsound) {
    errors.push_back("line " + std::to_string(guide[i].line) + ": card " +
                     key_text(guide[i].card_key) + " is damaged in the card file");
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
    out << "card " << key_text(c.before.card_key()) << ": buy " << price_text(c.before.buy_price())
        << " -> " << price_text(c.after.buy_price()) << ", sell "
        << price_text(c.before.sell_price()) << " -> " << price_text(c.after.sell_price()) << "\n";
  }
  if (!update.changes.empty()) {
    out << "value at selling prices " << amount_text(update.before.value) << " -> "
        << amount_text(update.after.value) << ", cost to complete "
        << amount_text(update.before.cost_to_complete) << " -> "
        << amount_text(update.after.cost_to_complete) << "\n";
  }
  const std::string changed = count_of(update.changes.size(), "card", "cards");
  if (dry_run) {
    out << changed << " would change; nothing changed (dry run)\n";
  } else if (update.recorded) {
    out << changed << " changed; recorded in the price history as " << edition << "\n";
  } else {
    out << "0 cards changed\n";
  }
  return 0;
}

// True when both names are one file that is there.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code not_there;
  return std::filesystem::equivalent(a, b, not_there);
}

int backup(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& cardfile = given.operands[0];
  const std::string& dest = given.operands[1];
  const std::string what = message_start("backup", cardfile);
  const std::string unchanged = "; " + dest + " unchanged\n";
  std::error_code unknown;
  const std::filesystem::file_status there = std::filesystem::status(dest, unknown);
  if (std::filesystem::is_directory(there)) {
    err << what << dest << " is a folder; give the name of the backup file"
        << "\n";
    return 1;
  }
  if (same_file(cardfile, dest)) {
    err << what << dest << " is the card file itself" << unchanged;
    return 1;
  }
  for (const char* companion : {"-journal", "-wal", "-shm"}) {
    if (dest.ends_with(companion) && dest.size() > std::string_view(companion).size()) {
      err << what << dest << " is the name SQLite gives the " << companion + 1 << " of "
          << dest.substr(0, dest.size() - std::string_view(companion).size())
          << "; give the backup another name" << unchanged;
      return 1;
    }
  }
  if (std::filesystem::exists(there) && !given.has("force")) {
    err << what << dest << " exists (give --force to replace it)" << unchanged;
    return 1;
  }
  CopyReport report;
  const FileStatus done = backup_card_file(cardfile, dest, given.has("force"), report);
  switch (report.stage) {
    case CopyReport::Stage::source:
      err << what << "cannot open: "
          << (done == FileStatus::not_a_card_file() ? refusal_text(cardfile) : describe(done))
          << "\n";
      return 1;
    case CopyReport::Stage::check:
      for (const std::string& p : report.check.problems) err << what << p << "\n";
      err << what << "the card file is not sound, so no backup is made" << unchanged;
      return 1;
    case CopyReport::Stage::destination:
      err << what << "cannot write " << dest << ": "
          << (report.failure.empty() ? describe(done) : report.failure) << unchanged;
      return 1;
    case CopyReport::Stage::done:
      break;
  }
  out << "backed up " << counts_text(report.check) << " into " << dest << "\n";
  return 0;
}

int restore(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& backup_name = given.operands[0];
  const std::string& cardfile = given.operands[1];
  const std::string what = message_start("restore", cardfile);
  if (same_file(backup_name, cardfile)) {
    err << what << backup_name << " is the card file itself; nothing changed\n";
    return 1;
  }
  CopyReport report;
  const FileStatus done = restore_card_file(backup_name, cardfile, report, given.has("force"));
  switch (report.stage) {
    case CopyReport::Stage::source:
      err << what << backup_name << ": " << describe_version(done, report.check.newer_version)
          << "; nothing changed\n";
      return 1;
    case CopyReport::Stage::check:
      for (const std::string& p : report.check.problems) {
        err << what << backup_name << ", " << p << "\n";
      }
      err << what << backup_name << " is not sound; nothing changed\n";
      return 1;
    case CopyReport::Stage::destination:
      if (report.refused_foreign) {
        err << what << cardfile
            << " is not a card file (give --force to replace it; it is kept aside); nothing "
               "changed\n";
      } else if (report.failure.empty()) {
        err << what << "cannot open: " << describe(done) << "; nothing changed\n";
      } else {
        err << what << "cannot write: " << report.failure << "; nothing changed\n";
      }
      return 1;
    case CopyReport::Stage::done:
      break;
  }
  out << "restored " << counts_text(report.check) << " from " << backup_name << " into " << cardfile
      << "\n";
  if (!report.kept_aside.empty()) {
    out << (report.kept_was_card_file ? "the damaged card file is kept as "
                                      : "the file that was there is kept as ")
        << report.kept_aside.string() << "\n";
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
    {"backup", kBackupUsage, {{{"force", false}}}, 2, "CARDFILE and DEST", backup},
    {"restore", kRestoreUsage, {{{"force", false}}}, 2, "BACKUP and CARDFILE", restore},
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

// Runs the command of `args`; `command_name` is set to its name once it is known.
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
      return usage_error(err, problem, tool_usage());
    case Parsed::go_on:
      break;
  }
  const std::vector<std::string>& rest = before_command.operands;
  if (rest.empty()) return usage_error(err, "no command given", tool_usage());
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
        return usage_error(err, std::string(command.name) + ": " + problem, command.usage);
      case Parsed::go_on:
        break;
    }
    if (given.operands.size() != command.operands) {
      return usage_error(err, std::string(command.name) + " takes " + command.operand_names,
                         command.usage);
    }
    // What a killed load, backup or restore left beside the files named.
    const std::string_view name = command.name;
    const bool reads_input = name == "load" || name == "prices";
    for (std::size_t i = 0; i < given.operands.size(); ++i) {
      if (reads_input && i == 1) continue;
      for (const std::filesystem::path& stale : remove_stale_pending(given.operands[i])) {
        err << message_start(name, given.operands[0]) << "removed " << stale.string()
            << ", left by a program that was killed\n";
      }
    }
    return command.run(given, out, err);
  }
  return usage_error(err, "unknown command " + rest[0], tool_usage());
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
