#include "tools/cardfile_tool.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "catalogue/card_database.h"
#include "catalogue/card_record.h"
#include "shell/number_pattern.h"
#include "tools/card_loader.h"
#include "tools/price_guide.h"

namespace {

constexpr const char* kTool = "vurn-cardfile";

constexpr const char* kUsage =
    "Usage: vurn-cardfile COMMAND ...\n"
    "Loads, dumps and checks the card files of Vurn's Collection Software.\n"
    "\n"
    "Commands:\n"
    "  load [--replace] CARDFILE INPUT  write the cards of INPUT into CARDFILE\n"
    "  dump [--csv] CARDFILE            write every card, in write order\n"
    "  check CARDFILE                   verify a card file and count its cards\n"
    "  prices [--dry-run] CARDFILE GUIDE.csv\n"
    "                                   take the prices of a new guide edition\n"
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
    "dump gives back the same records.\n";

constexpr const char* kCheckUsage =
    "Usage: vurn-cardfile check CARDFILE\n"
    "Verifies that CARDFILE is a sound card file: its marks and schema, SQLite's\n"
    "integrity check, digits in every number, price and count, no card 000, and\n"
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

bool has_help(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

int usage_error(std::ostream& err, const std::string& what, const char* usage) {
  err << kTool << ": " << what << "\n" << usage;
  return 2;
}

// A command's arguments: its one option, which `flag` tells was given, and the
// names. Any other option is a usage error, named in `unknown`.
bool split_arguments(const std::vector<std::string>& args, std::string_view option, bool& flag,
                     std::vector<std::string>& names, std::string& unknown) {
  flag = false;
  for (const std::string& a : args) {
    if (a == option) {
      flag = true;
    } else if (!a.empty() && a[0] == '-') {
      unknown = a;
      return false;
    } else {
      names.push_back(a);
    }
  }
  return true;
}

// Opens a card file for a command; on failure writes `what` and the reason.
bool open_card_file(const std::string& what, const std::string& path, OpenMode mode,
                    std::ostream& err, Database& db) {
  const FileStatus opened = open_card_database(path, CardFileOptions{}.busy_timeout_ms, mode, db);
  if (!opened.is_failure()) return true;
  err << what << describe(opened) << "\n";
  return false;
}

int load(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool replace = false;
  std::vector<std::string> names;
  std::string unknown;
  if (!split_arguments(args, "--replace", replace, names, unknown)) {
    return usage_error(err, "load: unknown option " + unknown, kLoadUsage);
  }
  if (names.size() != 2) return usage_error(err, "load takes CARDFILE and INPUT", kLoadUsage);
  const std::string& cardfile = names[0];
  const std::string& input_name = names[1];

  std::ifstream in(input_name, std::ios::binary);
  if (!in) {
    err << kTool << ": load " << cardfile << ": cannot read " << input_name << "\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<CardRecord> cards;
  std::string error;
  if (!parse_cards(text.str(), cards, error)) {
    err << kTool << ": load " << cardfile << ": " << input_name << ", " << error
        << "; nothing loaded\n";
    return 1;
  }

  std::error_code no_file;
  const auto size = std::filesystem::file_size(cardfile, no_file);
  const bool existed = !no_file && size > 0;  // a new card file is removed again on failure
  Database db;
  if (!open_card_file(std::string(kTool) + ": load " + cardfile + ": cannot open: ", cardfile,
                      OpenMode::create_if_missing, err, db)) {
    return 1;
  }
  auto fail = [&](const std::string& why) {
    err << kTool << ": load " << cardfile << ": " << why << "; nothing loaded\n";
    db.exec("ROLLBACK");
    db.reset();
    std::error_code ignored;
    if (!existed) std::filesystem::remove(cardfile, ignored);
    return 1;
  };
  if (db.exec("BEGIN IMMEDIATE") != SQLITE_OK) return fail("cannot write: " + db.error_message());
  Statement count;
  count.prepare(db, "SELECT count(*) FROM card");
  if (count.step() != SQLITE_ROW) return fail("cannot read: " + db.error_message());
  if (count.column_int(0) > 0) {
    if (!replace) return fail("it holds cards already (give --replace to replace them)");
    if (db.exec("DELETE FROM card") != SQLITE_OK)
      return fail("cannot write: " + db.error_message());
  }
  count = Statement();
  Statement insert;
  if (insert.prepare(db, "INSERT INTO card (record) VALUES (?1)") != SQLITE_OK) {
    return fail("cannot write: " + db.error_message());
  }
  for (const CardRecord& card : cards) {
    insert.bind_blob(1, card.bytes());
    if (insert.step() != SQLITE_DONE) return fail("cannot write: " + db.error_message());
    insert.reset();
  }
  insert = Statement();
  if (db.exec("COMMIT") != SQLITE_OK) return fail("cannot write: " + db.error_message());
  out << "loaded " << cards.size() << " cards into " << cardfile << "\n";
  return 0;
}

int dump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool csv = false;
  std::vector<std::string> names;
  std::string unknown;
  if (!split_arguments(args, "--csv", csv, names, unknown)) {
    return usage_error(err, "dump: unknown option " + unknown, kDumpUsage);
  }
  if (names.size() != 1) return usage_error(err, "dump takes one CARDFILE", kDumpUsage);
  Database db;
  if (!open_card_file(std::string(kTool) + ": dump " + names[0] + ": cannot open: ", names[0],
                      OpenMode::existing_only, err, db)) {
    return 1;
  }
  Statement all;
  all.prepare(db, "SELECT record FROM card ORDER BY seq");
  if (csv) out << kCsvHeader << ",spare\r\n";
  int rc = 0;
  while ((rc = all.step()) == SQLITE_ROW) {
    const CardRecord card = CardRecord::from_bytes(all.column_blob(0));
    if (csv) {
      out << card_to_csv(card) << "\r\n";
    } else {
      out << card.bytes() << "\n";
    }
  }
  if (rc != SQLITE_DONE) {
    err << kTool << ": dump " << names[0] << ": cannot read: " << db.error_message() << "\n";
    return 1;
  }
  return 0;
}

int check(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1 || (!args[0].empty() && args[0][0] == '-')) {
    return usage_error(err, "check takes one CARDFILE", kCheckUsage);
  }
  const std::string& name = args[0];
  Database db;
  if (!open_card_file(std::string(kTool) + ": check " + name + ": ", name, OpenMode::existing_only,
                      err, db)) {
    return 1;
  }
  std::vector<std::string> problems;
  Statement integrity;
  integrity.prepare(db, "PRAGMA integrity_check");
  while (integrity.step() == SQLITE_ROW) {
    const std::string_view row = integrity.column_text(0);
    if (row != "ok") problems.push_back("integrity: " + std::string(row));
  }
  Statement all;
  all.prepare(db, "SELECT seq, record, typeof(record) FROM card ORDER BY seq");
  std::set<std::string> keys;
  std::uint64_t cards = 0;
  std::uint64_t held = 0;
  std::uint64_t wanted = 0;
  int rc = 0;
  while ((rc = all.step()) == SQLITE_ROW) {
    ++cards;
    const std::string at = "record " + std::to_string(all.column_int(0)) + ": ";
    const std::string_view bytes = all.column_blob(1);
    if (all.column_text(2) != "blob") {
      problems.push_back(at + "stored as " + std::string(all.column_text(2)) + ", not as bytes");
      continue;
    }
    if (bytes.size() != CardRecord::kSize) {
      problems.push_back(at + std::to_string(bytes.size()) + " bytes where a record has 100");
      continue;
    }
    const CardRecord card = CardRecord::from_bytes(bytes);
    if (!digit_fields_sound(card)) {
      problems.push_back(at + "card " + std::string(card.card_key()) +
                         " has a number, price or count that is not digits");
      continue;
    }
    if (card.card_number() == "000") problems.push_back(at + "card number 000");
    if (!keys.insert(std::string(card.card_key())).second) {
      problems.push_back(at + "card " + std::string(card.card_key()) + " is there twice");
    }
    held += std::stoull(std::string(card.inventory()));
    wanted += std::stoull(std::string(card.required()));
  }
  if (rc != SQLITE_DONE) problems.push_back("cannot read every record: " + db.error_message());
  out << name << ": " << cards << " cards, " << held << " copies held, " << wanted
      << " copies wanted\n";
  for (const std::string& p : problems) err << kTool << ": check " << name << ": " << p << "\n";
  if (!problems.empty()) return 1;
  out << name << ": sound\n";
  return 0;
}

std::string shown_price(std::string_view digits) {
  return std::to_string(read_back_number(digits.substr(0, 4))) + "." +
         std::string(digits.substr(4, 2));
}

int prices(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool dry_run = false;
  std::vector<std::string> names;
  std::string unknown;
  if (!split_arguments(args, "--dry-run", dry_run, names, unknown)) {
    return usage_error(err, "prices: unknown option " + unknown, kPricesUsage);
  }
  if (names.size() != 2) {
    return usage_error(err, "prices takes CARDFILE and GUIDE.csv", kPricesUsage);
  }
  const std::string& cardfile = names[0];
  const std::string what = std::string(kTool) + ": prices " + cardfile + ": ";
  std::ifstream in(names[1], std::ios::binary);
  if (!in) {
    err << what << "cannot read " << names[1] << "\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<GuidePrice> guide;
  std::vector<std::string> errors;
  parse_guide(text.str(), guide, errors);

  Database db;
  if (!open_card_file(what + "cannot open: ", cardfile, OpenMode::existing_only, err, db)) {
    return 1;
  }
  if (db.exec("BEGIN IMMEDIATE") != SQLITE_OK) {
    err << what << "cannot write: " << db.error_message() << "\n";
    return 1;
  }
  Statement read;
  Statement write;
  read.prepare(db, "SELECT record FROM card WHERE substr(record, 1, 4) = ?1");
  write.prepare(db, "UPDATE card SET record = ?2 WHERE substr(record, 1, 4) = ?1");
  std::vector<std::string> changes;
  for (const GuidePrice& p : guide) {
    read.bind_blob(1, p.card_key);
    const int rc = read.step();
    if (rc != SQLITE_ROW || read.column_blob(0).size() != CardRecord::kSize) {
      errors.push_back("line " + std::to_string(p.line) + ": card " + p.card_key +
                       (rc == SQLITE_DONE ? " is not in the card file" : " cannot be read"));
      read.reset();
      continue;
    }
    CardRecord card = CardRecord::from_bytes(read.column_blob(0));
    read.reset();
    if (card.buy_price() == p.buy_price && card.sell_price() == p.sell_price) continue;
    changes.push_back("card " + p.card_key + ": buy " + shown_price(card.buy_price()) + " -> " +
                      shown_price(p.buy_price) + ", sell " + shown_price(card.sell_price()) +
                      " -> " + shown_price(p.sell_price));
    card.set_buy_price(p.buy_price);
    card.set_sell_price(p.sell_price);
    write.bind_blob(1, card.card_key());
    write.bind_blob(2, card.bytes());
    if (write.step() != SQLITE_DONE)
      errors.push_back("card " + p.card_key + ": " + db.error_message());
    write.reset();
  }
  if (!errors.empty() || dry_run) {
    read = Statement();
    write = Statement();
    db.exec("ROLLBACK");
  }
  if (!errors.empty()) {
    for (const std::string& e : errors) err << what << names[1] << ", " << e << "\n";
    err << what << "nothing changed\n";
    return 1;
  }
  for (const std::string& c : changes) out << c << "\n";
  if (dry_run) {
    out << changes.size() << " cards would change; nothing changed (dry run)\n";
    return 0;
  }
  read = Statement();
  write = Statement();
  if (db.exec("COMMIT") != SQLITE_OK) {
    err << what << "cannot write: " << db.error_message() << "; nothing changed\n";
    db.exec("ROLLBACK");
    return 1;
  }
  out << changes.size() << " cards changed\n";
  return 0;
}

}  // namespace

int cardfile_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return usage_error(err, "no command given", kUsage);
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "--help" || command == "-h" || command == "help") {
    out << kUsage;
    return 0;
  }
  if (command == "load") {
    if (has_help(rest)) return out << kLoadUsage, 0;
    return load(rest, out, err);
  }
  if (command == "dump") {
    if (has_help(rest)) return out << kDumpUsage, 0;
    return dump(rest, out, err);
  }
  if (command == "check") {
    if (has_help(rest)) return out << kCheckUsage, 0;
    return check(rest, out, err);
  }
  if (command == "prices") {
    if (has_help(rest)) return out << kPricesUsage, 0;
    return prices(rest, out, err);
  }
  return usage_error(err, "unknown command " + command, kUsage);
}
