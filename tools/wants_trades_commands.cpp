/*
 * Holds the usage texts and the entry points of two commands that list cards by the gap between
 * copies wanted and copies held, one for each direction. Both hand a CardList to write_card_list,
 * which calls back into its lambdas for the test and the cells, and pass its result on as the exit
 * status.
 */
#include "tools/amount_text.h"
#include "tools/card_csv.h"
#include "tools/card_list.h"
#include "tools/commands.h"

// A const at namespace scope has internal linkage unless declared extern, and other source files
// could not link to it. The header line quoted here repeats the one in wants_command, so the two
// must change together.
extern const char kWantsUsage[] =
    "Usage: vurn-cardfile wants CARDFILE\n"
    "Writes, as CSV in card order, each card of which more copies are wanted than\n"
    "held, with the copies needed and the buying price. The header is\n"
    "  card_number,alpha_suffix,first_name,last_name,needed,buy_price\n"
    "The last row is the total: 'total' for the card number, no names, all the\n"
    "copies needed, and what they cost at buying prices.\n"
    "A damaged record stops it: it is named on standard error, exit status 1.\n";

extern const char kTradesUsage[] =
    "Usage: vurn-cardfile trades CARDFILE\n"
    "Writes, as CSV in card order, each card of which more copies are held than\n"
    "wanted, with the extra copies and the selling price. The header is\n"
    "  card_number,alpha_suffix,first_name,last_name,extra,sell_price\n"
    "The last row is the total: 'total' for the card number, no names, all the\n"
    "extra copies, and what they are worth at selling prices.\n"
    "A damaged record stops it: it is named on standard error, exit status 1.\n";

int wants_command(const Invocation& given, std::ostream& out, std::ostream& err) {
  // The lambdas supply just the last two of the six columns, so a column added to the header needs
  // a matching cell in both the card row and the total row.
  const CardList list{
      "wants", "card_number,alpha_suffix,first_name,last_name,needed,buy_price",
      [](const CardRecord& card) { return copies_needed(card) > 0; },
      [](const CardRecord& card) {
        return std::to_string(copies_needed(card)) + "," + price_text(card.buy_price());
      },
      // The copies needed, and what they cost at buying prices.
      [](const CollectionTotals& t) {
        return std::to_string(t.copies_short) + "," + csv_amount(t.cost_to_complete);
      }};
  return write_card_list(given, list, out, err);
}

int trades_command(const Invocation& given, std::ostream& out, std::ostream& err) {
  const CardList list{"trades", "card_number,alpha_suffix,first_name,last_name,extra,sell_price",
                      [](const CardRecord& card) { return copies_extra(card) > 0; },
                      [](const CardRecord& card) {
                        // A card with 3 extra copies gives "3," and then its selling price for one
                        // copy, not for the three; only the total row carries a summed value.
                        return std::to_string(copies_extra(card)) + "," +
                               price_text(card.sell_price());
                      },
                      // The extra copies, and what they are worth at selling prices.
                      [](const CollectionTotals& t) {
                        // This amount can grow large, and csv_amount keeps it a single field by
                        // leaving out thousands separators.
                        return std::to_string(t.copies_spare) + "," + csv_amount(t.value_of_spares);
                      }};
  return write_card_list(given, list, out, err);
}
