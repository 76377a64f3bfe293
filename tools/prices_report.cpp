/*
 * Tells the outcome of a price update from what the caller has already worked out: old and new
 * prices by card, the totals when some card changed, and one closing sentence picked for a dry
 * run, a recorded change or no change.
 */
#include "tools/prices_report.h"

#include "tools/amount_text.h"
#include "tools/card_csv.h"
#include "tools/messages.h"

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
  // The dry run is asked about first, so a trial reads "would change" whatever `recorded` holds.
  if (dry_run) {
    out << changed << " would change; nothing changed (dry run)\n";
  } else if (update.recorded) {
    out << changed << " changed; recorded in the price history as " << edition << "\n";
  } else {
    out << "0 cards changed\n";
  }
}
