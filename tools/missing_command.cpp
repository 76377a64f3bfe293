/*
 * Describes the list of missing cards as data: its name and header, the test that picks a card,
 * the text of its last column and the total. write_card_list() does the reading and writing, and
 * its result is the exit status.
 */
#include "tools/amount_text.h"
#include "tools/card_csv.h"
#include "tools/card_list.h"
#include "tools/commands.h"

extern const char kMissingUsage[] =
    "Usage: vurn-cardfile missing CARDFILE\n"
    "Writes, as CSV in card order, each card of which no copy is held, with its\n"
    "buying price. The header is\n"
    "  card_number,alpha_suffix,first_name,last_name,buy_price\n"
    "The last row is the total: 'total' for the card number, no names, and what\n"
    "one copy of each costs at buying prices.\n"
    "A damaged record stops it: it is named on standard error, exit status 1.\n";

int missing_command(const Invocation& given, std::ostream& out, std::ostream& err) {
  // The header is also spelled out in kMissingUsage, so a changed column must be changed in both.
  const CardList list{"missing", "card_number,alpha_suffix,first_name,last_name,buy_price",
                      is_missing,
                      [](const CardRecord& card) { return price_text(card.buy_price()); },
                      // One copy of each at buying prices.
                      [](const CollectionTotals& t) { return csv_amount(t.cost_of_missing); }};
  return write_card_list(given, list, out, err);
}
