#include "catalogue/collection_totals.h"
#include "tools/command.h"

namespace {

void print_lines(const CollectionTotals& t, std::ostream& out) {
  out << "cards:         " << t.cards_held << " held of " << t.cards << " in the file ("
      << percent_text(t.cards_held, t.cards) << "% of the set)\n"
      << "copies held:   " << t.copies_held << "\n"
      << "rookie cards:  " << t.rookie_cards_held << " held of " << t.rookie_cards
      << " in the file\n"
      << "value:         " << amount_text(t.value) << " at selling prices\n"
      << "still wanted:  " << t.cards_wanted << " cards, " << amount_text(t.cost_to_complete)
      << " to complete at buying prices\n";
}

void print_csv(const CollectionTotals& t, std::ostream& out) {
  out << "cards,cards_held,percent_of_set,copies_held,rookie_cards,rookie_cards_held,"
         "value,cards_wanted,cost_to_complete\r\n"
      << t.cards << "," << t.cards_held << "," << percent_text(t.cards_held, t.cards) << ","
      << t.copies_held << "," << t.rookie_cards << "," << t.rookie_cards_held << ","
      << csv_amount(t.value) << "," << t.cards_wanted << "," << csv_amount(t.cost_to_complete)
      << "\r\n";
}

}  // namespace

int summary(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& cardfile = given.operands[0];
  const std::string what = message_start("summary", cardfile);
  BatchStore store;
  if (const FileStatus opened = store.open(cardfile, StoreMode::read_only); opened.is_failure()) {
    err << what << "cannot open: " << describe_open(opened, store) << "\n";
    return 1;
  }
  CollectionTotals totals;
  std::string damaged;
  const FileStatus read = store.for_each(RecordOrder::card_key, [&](const StoredRecord& record) {
    if (record.fault != RecordFault::none) {
      damaged = record_problem(record);
      return false;
    }
    totals.add(CardRecord::from_bytes(record.bytes));
    return true;
  });
  if (const int status = pass_status(what, damaged, read, store, err); status != 0) {
    return status;
  }
  if (given.has("csv")) {
    print_csv(totals, out);
  } else {
    print_lines(totals, out);
  }
  return 0;
}
