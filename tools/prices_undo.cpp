// prices --undo: the last price update not undone, put back for the cards
// whose prices are still the ones it gave them; no count is touched.

#include <optional>
#include <vector>

#include "backups/backup_first.h"
#include "store/card_check.h"
#include "tools/card_csv.h"
#include "tools/card_pass.h"
#include "tools/commands.h"
#include "tools/edition.h"
#include "tools/messages.h"
#include "tools/prices_report.h"

namespace {

// What the look before the undo found: the update to undo and what putting
// it back would change.
struct UndoLook {
  PriceHistoryRow row;
  std::vector<NewPrice> prices;
  PriceUndo undo;
};

// The update to undo and what it would change, found by reading alone;
// false after it said why there is nothing to undo, or why it cannot be read.
bool look_before_undo(const std::string& cardfile, const std::string& what, UndoLook& look,
                      std::ostream& err) {
  BatchStore reader;
  if (!open_card_file(reader, cardfile, StoreMode::read_only, what, err)) return false;
  std::vector<PriceHistoryRow> rows;
  if (reader.price_history(rows).is_failure()) {
    err << what << "cannot read the price history: " << reader.error_message()
        << "; nothing changed\n";
    return false;
  }
  const std::optional<std::size_t> target = undo_target(rows);
  if (!target) {
    err << what << "there is no price update to undo"
        << (rows.empty() ? "" : " (each one in the price history is undone already)")
        << "; nothing changed\n";
    return false;
  }
  look.row = rows[*target];
  if (reader.plan_price_undo(look.row.seq, look.prices, look.undo).is_failure()) {
    err << what << "cannot read: " << reader.error_message() << "; nothing changed\n";
    return false;
  }
  if (!look.undo.kept_prices) {
    err << what << "the card file keeps no card's prices of the update " << look.row.edition
        << " (it was made by an earlier version), so it cannot be undone; restore a backup from "
           "before it; nothing changed\n";
    return false;
  }
  return true;
}

// The cards the update changed that the undo leaves, as they are now.
void say_left(const UndoLook& look, std::ostream& out) {
  for (const CardPrices& now : look.undo.repriced_since) {
    out << "card " << key_text(now.card_key()) << " is left at buy " << price_text(now.buy_price())
        << ", sell " << price_text(now.sell_price()) << ": repriced since " << look.row.edition
        << "\n";
  }
}

// What refuses the undo once made: a card to put back whose record is
// damaged, or a damaged record elsewhere. True when it said one.
bool undo_refused(const UndoLook& look, const PriceUpdate& update, const std::string& what,
                  std::ostream& err) {
  for (std::size_t i : update.unsound) {
    if (i < look.prices.size()) {
      err << what << "card " << key_text(look.prices[i].card_key)
          << " is damaged in the card file\n";
    }
  }
  if (update.damaged) {
    const DamagedRecord& d = *update.damaged;
    err << what << record_problem({d.seq, d.bytes, d.type, d.fault, d.key, d.key_type})
        << "; the value cannot be counted\n";
  }
  if (update.unsound.empty() && !update.damaged) return false;
  err << what << "nothing changed\n";
  return true;
}

}  // namespace

int prices_undo_command(const Invocation& given, std::ostream& out, std::ostream& err) {
  if (given.operands.size() != 1) {
    return usage_error(err, "prices: --undo takes CARDFILE alone", "prices");
  }
  if (given.has("edition") || given.has("date")) {
    return usage_error(err, "prices: --undo takes no --edition or --date", "prices");
  }
  const std::string& cardfile = given.operands[0];
  const bool dry_run = given.has("dry-run");
  const std::string what = message_start("prices", cardfile);
  UndoLook look;
  if (!look_before_undo(cardfile, what, look, err)) return 1;
  if (look.prices.empty()) {
    say_left(look, err);
    err << what << "no card has the prices that " << look.row.edition
        << " gave it any more, so there is nothing to undo; nothing changed\n";
    return 1;
  }
  SoundMark backed_up;
  if (!dry_run && !given.has(kNoBackup) &&
      !keep_backup_first(cardfile, {}, what, out, err, &backed_up)) {
    return 1;
  }
  BatchStore store;
  if (!open_card_file(store, cardfile, dry_run ? StoreMode::trial : StoreMode::existing, what,
                      err)) {
    return 1;
  }
  if (backed_up.known) {
    store.found_sound(backed_up);
    store.write_only_as_backed_up(backed_up);
  }
  const std::string edition = row_edition(history_prefix(HistoryKind::undo), look.row.edition);
  PriceUpdate update;
  FileStatus made = store.make_price_undo(look.row.seq, edition, !dry_run, look.undo, update);
  if (!made.is_failure() && update.ready) made = store.keep_price_update(update);
  if (made.is_failure()) {
    err << what << "cannot write: " << store.error_message() << "; nothing changed\n";
    return 1;
  }
  if (undo_refused(look, update, what, err)) return 1;
  say_left(look, out);
  print_update(update, dry_run, edition, out);
  return 0;
}
