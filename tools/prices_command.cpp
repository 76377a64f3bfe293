#include <filesystem>

#include "tools/amount_text.h"
#include "tools/card_csv.h"
#include "tools/card_pass.h"
#include "tools/commands.h"
#include "tools/edition.h"
#include "tools/input_file.h"
#include "tools/messages.h"
#include "tools/price_guide.h"

extern const char kPricesUsage[] =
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

int prices_command(const Invocation& given, std::ostream& out, std::ostream& err) {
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
        "prices");
  }
  std::vector<GuidePrice> guide;
  std::vector<std::string> errors;
  if (!read_command_guide(given.operands[1], what, guide, errors, err)) return 1;
  if (guide.empty() && errors.empty()) {
    err << what << guide_name << " holds no prices; nothing changed\n";
    return 1;
  }

  BatchStore store;
  if (!open_card_file(store, cardfile, dry_run ? StoreMode::trial : StoreMode::existing, what, err))
    return 1;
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
