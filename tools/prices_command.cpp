#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "tools/amount_text.h"
#include "tools/card_csv.h"
#include "tools/card_pass.h"
#include "tools/commands.h"
#include "tools/edition.h"
#include "tools/input_file.h"
#include "tools/kept_backup.h"
#include "tools/messages.h"
#include "tools/price_guide.h"

extern const char kPricesUsage[] =
    "Usage: vurn-cardfile prices [--dry-run] [--edition TEXT] [--no-backup] CARDFILE GUIDE.csv\n"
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
    "zero-width space).\n"
    "--dry-run shows what would change and changes nothing. An update that\n"
    "changes a price first keeps the card file as it was in the folder\n"
    "CARDFILE.backups beside it (see the backup command); --no-backup keeps none.\n";

namespace {

// True when the guide would change a price: every card of the guide is in the
// card file, no record of the file is damaged, and a price differs. It only
// reads, so that the backup made before the update keeps the file as it is.
bool guide_changes_a_price(BatchStore& store, const std::vector<GuidePrice>& guide) {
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

// The backup kept before an update that changes a price: its copy is made
// first, its check goes on while the update is made, which is kept only once
// the backup is in place, and undone when it is not.
class BackupBeforeUpdate {
 public:
  BackupBeforeUpdate(const std::string& cardfile, const std::string& what, std::ostream& out,
                     std::ostream& err)
      : cardfile_(cardfile), what_(what), out_(out), err_(err) {}

  // Starts the backup when the guide would change a price; false when the
  // file cannot be read or the copy cannot be made (said on `err`).
  bool start_if_a_price_changes(const std::vector<GuidePrice>& guide) {
    BatchStore reader;
    if (!open_card_file(reader, cardfile_, StoreMode::read_only, what_, err_)) return false;
    const bool changes_a_price = guide_changes_a_price(reader, guide);
    reader.close();
    if (!changes_a_price) return true;
    first_.progress.check_beside_work();
    if (!start_backup_first(cardfile_, what_, err_, first_)) return false;
    started_ = true;
    source_ = first_.progress.source();
    return true;
  }
  bool started() const { return started_; }
  // The card file as the backup read it.
  const SoundMark& source() const { return source_; }

  // Waits for the check and says what came of it, once, before anything the
  // update says; true when the backup is in place.
  bool finish() {
    if (!finished_) {
      finished_ = true;
      kept_ = finish_backup_first(cardfile_, {}, what_, out_, err_, first_);
    }
    return kept_;
  }

 private:
  const std::string& cardfile_;
  const std::string& what_;
  std::ostream& out_;
  std::ostream& err_;
  BackupFirst first_;
  SoundMark source_;
  bool started_ = false;
  bool finished_ = false;
  bool kept_ = false;
};

// Opens the card file for the update (for a dry run, a trial copy of it);
// false after it said why not, after what the backup says.
bool open_for_update(BatchStore& store, const std::string& cardfile, bool dry_run,
                     BackupBeforeUpdate& backup, const std::string& what, std::ostream& err) {
  std::ostringstream refused;  // said after the backup
  if (!open_card_file(store, cardfile, dry_run ? StoreMode::trial : StoreMode::existing, what,
                      refused)) {
    if (backup.started() && !backup.finish()) return false;
    err << refused.str();
    return false;
  }
  if (backup.started()) {
    store.found_sound(backup.source());
    store.write_only_as_backed_up(backup.source());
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
  if (const std::string fault = edition_fault(edition); !fault.empty()) {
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

// Each card's change, a line each, put together first and written at once;
// then the change of value and cost, and what came of it all.
void print_update(const PriceUpdate& update, bool dry_run, const std::string& edition,
                  std::ostream& out) {
  std::string line;
  for (const PriceUpdate::Change& c : update.changes) {
    line.assign("card ");
    line += key_text(c.before.card_key());
    line += ": buy ";
    line += price_text(c.before.buy_price());
    line += " -> ";
    line += price_text(c.after.buy_price());
    line += ", sell ";
    line += price_text(c.before.sell_price());
    line += " -> ";
    line += price_text(c.after.sell_price());
    line += '\n';
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  if (!update.changes.empty()) {
    out << value_and_cost_change(update.before, update.after) << "\n";
  }
  const std::string changed = count_of(update.changes.size(), "card", "cards");
  if (dry_run) {
    out << changed << " would change; nothing changed (dry run)\n";
  } else if (update.recorded) {
    out << changed << " changed; recorded in the price history as " << edition << "\n";
  } else {
    out << "0 cards changed\n";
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
    err << what << record_problem(d.stored()) << "; the value cannot be counted, nothing changed\n";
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
  const std::string& cardfile = given.operands[0];
  const std::string guide_name = input_name(given.operands[1]);
  const bool dry_run = given.has("dry-run");
  const std::string what = message_start("prices", cardfile);
  std::string edition;
  if (const int usage = edition_of(given, guide_name, edition, err); usage != 0) return usage;
  std::vector<GuidePrice> guide;
  std::vector<std::string> errors;
  if (!read_prices(given, what, guide_name, guide, errors, err)) return 1;
  const bool backup_wanted = !dry_run && errors.empty() && !given.has(kNoBackup);
  BackupBeforeUpdate backup(cardfile, what, out, err);
  if (backup_wanted && !backup.start_if_a_price_changes(guide)) return 1;
  BatchStore store;
  if (!open_for_update(store, cardfile, dry_run, backup, what, err)) return 1;
  std::vector<NewPrice> prices;
  prices.reserve(guide.size());
  for (const GuidePrice& p : guide) prices.push_back({p.card_key, p.buy_price, p.sell_price});
  PriceUpdate update;
  FileStatus updated = store.make_price_update(prices, edition, !dry_run && errors.empty(), update);
  // The backup's thread is waited for here, before anything the update says
  // and before the update is kept, which it is only once the backup is in place.
  if (backup.started() && !backup.finish()) return 1;
  if (update.ready) {
    if (backup_wanted && !backup.started()) {
      // The look before found no price to change: an update that would change
      // one after all meets a file that another program changed since, which no
      // backup holds. It is not kept.
      err << what
          << "another program changed the card file while it was read, so no backup was kept; "
             "run the command again; nothing changed\n";
      return 1;
    }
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
