#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string_view>

#include "backups/backup_first.h"
#include "tools/amount_text.h"
#include "tools/card_csv.h"
#include "tools/card_pass.h"
#include "tools/commands.h"
#include "tools/edition.h"
#include "tools/edition_date.h"
#include "tools/input_file.h"
#include "tools/messages.h"
#include "tools/price_guide.h"
#include "tools/prices_report.h"

extern const char kPricesUsage[] =
    "Usage: vurn-cardfile prices [--dry-run] [--edition TEXT] [--date DAY] [--no-backup] CARDFILE "
    "GUIDE.csv\n"
    "       vurn-cardfile prices --undo [--dry-run] [--no-backup] CARDFILE\n"
    "Takes the prices of a new edition of the price guide. GUIDE.csv is CSV with\n"
    "the header\n"
    "  card_number,alpha_suffix,buy_price,sell_price\n"
    "and one row per card. The buying and selling prices of every listed card\n"
    "change at once, and nothing else of any card. A row for a card that is not\n"
    "in CARDFILE, or a bad row, refuses the whole update and names the lines.\n"
    "An update that changes a price adds, at once, a row to the price history:\n"
    "the time (UTC), the edition, and the value at selling prices and the cost to\n"
    "complete before and after, and every card's buying and selling price before\n"
    "and after (history CARDFILE CARD lists them). The edition is TEXT, or else\n"
    "the name of GUIDE.csv without its folder; it has 1 to 80 characters, not all\n"
    "blank, and no control or invisible format character (a direction mark, a\n"
    "zero-width space), and does not begin as the history's other rows do (load\n"
    "of, load --replace of, restore of, undo of). --date keeps the row under\n"
    "DAY (UTC, 2026-06-01): not later than today, nor earlier than the last row.\n"
    "--dry-run shows what would change and changes nothing. An update that\n"
    "changes a price first keeps the card file as it was in the folder\n"
    "CARDFILE.backups beside it (see the backup command); --no-backup keeps none.\n"
    "--undo puts back the last price update not undone yet, for every card\n"
    "whose prices are still those it gave them, and changes no count; a card\n"
    "repriced since is left and named. It is a price update of its own, kept in\n"
    "the history as 'undo of EDITION'; run again, it undoes the update before.\n";

namespace {

// True when the guide would change a price: every card of the guide is in the
// card file, no record of the file is damaged, and a price differs. It only
// reads. Asked only when no backup could be made, to learn whether the
// update needs the one it could not have.
bool guide_changes_a_price(const std::string& cardfile, const std::vector<GuidePrice>& guide) {
  BatchStore store;
  std::ostringstream unsaid;  // the update says why the file cannot be read
  if (!open_card_file(store, cardfile, StoreMode::read_only, "", unsaid)) return false;
  // The listed keys, sorted, each with its first row of the guide.
  const auto key_of = [](std::string_view key) {
    return std::uint64_t{static_cast<unsigned char>(key[0])} << 24U |
           std::uint64_t{static_cast<unsigned char>(key[1])} << 16U |
           std::uint64_t{static_cast<unsigned char>(key[2])} << 8U |
           std::uint64_t{static_cast<unsigned char>(key[3])};
  };
  std::vector<std::uint64_t> listed;  // key << 32 | the index of its row
  listed.reserve(guide.size());
  for (std::size_t i = 0; i < guide.size(); ++i) {
    listed.push_back(key_of(guide[i].card_key) << 32U | i);
  }
  std::sort(listed.begin(), listed.end());
  listed.erase(std::unique(listed.begin(), listed.end(),
                           [](std::uint64_t a, std::uint64_t b) { return a >> 32U == b >> 32U; }),
               listed.end());
  std::size_t found = 0;
  bool differs = false;
  bool damaged = false;
  const FileStatus read = store.for_each(RecordOrder::card_key, [&](const StoredRecord& record) {
    if (record.fault != RecordFault::none) {
      damaged = true;
      return false;
    }
    const CardRecord card = CardRecord::from_bytes(record.bytes);
    const std::uint64_t key = key_of(card.card_key());
    const auto p = std::lower_bound(listed.begin(), listed.end(), key << 32U);
    if (p == listed.end() || *p >> 32U != key) return true;
    const GuidePrice& listed_price = guide[*p & 0xFFFFFFFFU];
    ++found;
    differs = differs || card.buy_price() != std::string_view(listed_price.buy_price) ||
              card.sell_price() != std::string_view(listed_price.sell_price);
    return true;
  });
  return !read.is_failure() && !damaged && found == listed.size() && differs;
}

// Opens the card file for the update (for a dry run, a trial copy of it);
// false after it said why not. A card file whose backup copy was found sound
// is taken as sound, and written only while it is as the copy found it.
bool open_for_update(BatchStore& store, const std::string& cardfile, bool dry_run,
                     const BackupFirst* backup, const std::string& what, std::ostream& err) {
  if (!open_card_file(store, cardfile, dry_run ? StoreMode::trial : StoreMode::existing, what,
                      err)) {
    return false;
  }
  if (backup != nullptr && backup->made()) {
    store.found_sound(backup->source());
    store.write_only_as_backed_up(backup->source());
  }
  return true;
}

// The edition that the update is recorded as, into `edition`: --edition's
// TEXT, or else the guide's file name. 0, or the status of the usage error
// that said why it will not do.
int edition_of(const Invocation& given, const std::string& guide_name, std::string& edition,
               std::ostream& err) {
  const bool named = given.has("edition");
  edition = named ? given.value("edition") : std::filesystem::path(guide_name).filename().string();
  std::string fault = edition_fault(edition);
  if (fault.empty() && history_kind(edition) != HistoryKind::price_update) {
    fault =
        "begins as the rows of the history that are no price update do (load of, load "
        "--replace of, restore of, undo of)";
  }
  if (!fault.empty()) {
    return usage_error(
        err,
        named ? "prices: the edition " + fault
              : "prices: the edition, the guide's file name, " + fault + "; give --edition TEXT",
        "prices");
  }
  return 0;
}

// The lines of the guide that name a card the update did not find, or found
// damaged, after those the guide's own reading gave.
void add_card_errors(const std::vector<GuidePrice>& guide, const PriceUpdate& update,
                     std::vector<std::string>& errors) {
  for (std::size_t i : update.missing) {
    errors.push_back("line " + std::to_string(guide[i].line) + ": card " +
                     key_text(guide[i].card_key) + " is not in the card file");
  }
  for (std::size_t i : update.unsound) {
    errors.push_back("line " + std::to_string(guide[i].line) + ": card " +
                     key_text(guide[i].card_key) + " is damaged in the card file");
  }
}

// What refuses an update that went through the store: a card the guide
// names that is missing or damaged, a bad line of the guide, or a damaged
// record elsewhere in the file. True when it said one.
bool update_refused(const std::vector<GuidePrice>& guide, const PriceUpdate& update,
                    std::vector<std::string>& errors, const std::string& what,
                    const std::string& guide_name, std::ostream& err) {
  add_card_errors(guide, update, errors);
  if (!errors.empty()) {
    for (const std::string& e : errors) err << what << guide_name << ", " << e << "\n";
    err << what << "nothing changed\n";
    return true;
  }
  if (update.damaged) {
    const DamagedRecord& d = *update.damaged;
    err << what << record_problem({d.seq, d.bytes, d.type, d.fault, d.key, d.key_type})
        << "; the value cannot be counted, nothing changed\n";
    return true;
  }
  return false;
}

// The guide read for the update: false after it said why there is none.
bool read_prices(const Invocation& given, const std::string& what, const std::string& guide_name,
                 std::vector<GuidePrice>& guide, std::vector<std::string>& errors,
                 std::ostream& err) {
  const std::string& cardfile = given.operands[0];
  if (card_file_as_input("prices", cardfile, given.operands[1], "a price guide", "nothing changed",
                         err)) {
    return false;
  }
  if (!read_command_guide(given.operands[1], what, guide, errors, err)) return false;
  if (guide.empty() && errors.empty()) {
    err << what << guide_name << " holds no prices; nothing changed\n";
    return false;
  }
  return true;
}

}  // namespace

int prices_command(const Invocation& given, std::ostream& out, std::ostream& err) {
  if (given.has("undo")) return prices_undo_command(given, out, err);
  if (given.operands.size() != 2) {
    return usage_error(err, "prices takes CARDFILE and GUIDE.csv", "prices");
  }
  const std::string& cardfile = given.operands[0];
  const std::string guide_name = input_name(given.operands[1]);
  const bool dry_run = given.has("dry-run");
  const std::string what = message_start("prices", cardfile);
  std::string edition;
  if (const int usage = edition_of(given, guide_name, edition, err); usage != 0) return usage;
  std::string date;
  if (const int usage = date_of(given, cardfile, date, err); usage != 0) return usage;
  std::vector<GuidePrice> guide;
  std::vector<std::string> errors;
  if (!read_prices(given, what, guide_name, guide, errors, err)) return 1;
  // The backup's copy is made first, whether or not the update will change a
  // price, and checked while the update is made; it is kept only when the
  // update would change a price, which the update itself says.
  std::optional<BackupFirst> backup;
  if (!dry_run && errors.empty() && !given.has(kNoBackup)) {
    backup.emplace(cardfile, what);
    backup->name_prices_undo();
    if (!backup->make(kCheckBesideWorkCacheKiB)) {
      // A backup that cannot be made stops only an update that needs one.
      if (guide_changes_a_price(cardfile, guide)) {
        backup->keep({}, out, err);  // says why there is none
        return 1;
      }
      backup.reset();
    }
  }
  const BackupFirst* first = backup ? &*backup : nullptr;
  BatchStore store;
  if (!open_for_update(store, cardfile, dry_run, first, what, err)) return 1;
  std::vector<NewPrice> prices;
  prices.reserve(guide.size());
  for (const GuidePrice& p : guide) prices.push_back({p.card_key, p.buy_price, p.sell_price});
  PriceUpdate update;
  const bool commit = !dry_run && errors.empty();
  FileStatus updated = store.make_price_update(prices, edition, commit, update, date);
  if (!update.ready && first != nullptr && !backup->copy_sound()) {
    // The file was taken as sound for a copy that is not: the store checks
    // it itself and says what it finds.
    store.close();
    if (!open_for_update(store, cardfile, dry_run, nullptr, what, err)) return 1;
    updated = store.make_price_update(prices, edition, commit, update, date);
  }
  // The update is kept only once its backup's check has passed and it is in
  // place (keep() waits for the check's thread), and the backup says where
  // it is before anything the update says.
  if (update.ready) {
    if (backup && !backup->keep({}, out, err)) return 1;
    updated = store.keep_price_update(update);
  }
  if (updated.is_failure()) {
    err << what << "cannot write: " << store.error_message() << "; nothing changed\n";
    return 1;
  }
  if (update_refused(guide, update, errors, what, guide_name, err)) return 1;
  print_update(update, dry_run, edition, out);
  return 0;
}
