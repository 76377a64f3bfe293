/*
 * Writes a CSV list of chosen cards and a closing total in a single pass over a card file opened
 * read-only, with the CardList deciding the rows and their fields.
 */
#include "tools/card_list.h"

#include "tools/card_csv.h"
#include "tools/card_pass.h"
#include "tools/messages.h"

int write_card_list(const Invocation& given, const CardList& list, std::ostream& out,
                    std::ostream& err) {
  const std::string& cardfile = given.operands[0];
  const std::string what = message_start(list.command, cardfile);
  BatchStore store;
  if (!open_card_file(store, cardfile, StoreMode::read_only, what, err)) return 1;
  out << list.header << "\r\n";
  CollectionTotals totals;
  const int status =
      pass_over_cards(store, RecordOrder::card_key, what, err, [&](const CardRecord& card) {
        // Added before the choice, so the total covers cards that are not listed too.
        totals.add(card);
        if (list.listed(card)) out << card_names_to_csv(card) << "," << list.fields(card) << "\r\n";
        return true;
      });
  if (status != 0) return status;
  out << "total,,,," << list.total(totals) << "\r\n";
  return 0;
}
