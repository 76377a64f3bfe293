#include "tools/card_csv.h"
#include "tools/card_list.h"

int missing(const Invocation& given, std::ostream& out, std::ostream& err) {
  const CardList list{"missing", "card_number,alpha_suffix,first_name,last_name,buy_price",
                      is_missing,
                      [](const CardRecord& card) { return price_text(card.buy_price()); },
                      // One copy of each at buying prices.
                      [](const CollectionTotals& t) { return csv_amount(t.cost_of_missing); }};
  return write_card_list(given, list, out, err);
}
