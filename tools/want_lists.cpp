/*
 * Produces two CSV listings, the cards short of copies and the cards with copies to spare. Each
 * function only describes its listing in a CardList (name, header, card test, cells for a card,
 * cells for the total) and returns what write_card_list makes of it.
 */
#include "tools/card_csv.h"
#include "tools/card_list.h"

int wants(const Invocation& given, std::ostream& out, std::ostream& err) {
  const CardList list{
      "wants", "card_number,alpha_suffix,first_name,last_name,needed,buy_price",
      [](const CardRecord& card) { return copies_needed(card) > 0; },
      [](const CardRecord& card) {
        // These are the last two header columns, needed and buy_price; the price is not multiplied
        // by the count.
        return std::to_string(copies_needed(card)) + "," + price_text(card.buy_price());
      },
      // The copies needed, and what they cost at buying prices.
      [](const CollectionTotals& t) {
        return std::to_string(t.copies_short) + "," + csv_amount(t.cost_to_complete);
      }};
  return write_card_list(given, list, out, err);
}

int trades(const Invocation& given, std::ostream& out, std::ostream& err) {
  const CardList list{"trades", "card_number,alpha_suffix,first_name,last_name,extra,sell_price",
                      [](const CardRecord& card) { return copies_extra(card) > 0; },
                      [](const CardRecord& card) {
                        return std::to_string(copies_extra(card)) + "," +
                               price_text(card.sell_price());
                      },
                      // The extra copies, and what they are worth at selling prices.
                      [](const CollectionTotals& t) {
                        // Count first, then amount, so that the total lines up under extra and
                        // sell_price.
                        return std::to_string(t.copies_spare) + "," + csv_amount(t.value_of_spares);
                      }};
  return write_card_list(given, list, out, err);
}
