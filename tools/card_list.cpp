#include "tools/card_list.h"

#include "tools/card_csv.h"

int write_card_list(const Invocation& given, const CardList& list, std::ostream& out,
                    std::ostream& err) {
  const std::string& cardfile = given.operands[0];
  const std::string what = message_start(list.command, cardfile);
  BatchStore store;
  if (const FileStatus opened = store.open(cardfile, StoreMode::read_only); opened.is_failure()) {
    err << what << "cannot open: " << describe_open(opened, store) << "\n";
    return 1;
  }
  out << list.header << "\r\n";
  CollectionTotals totals;
  std::string damaged;
  const FileStatus read = store.for_each(RecordOrder::card_key, [&](const StoredRecord& record) {
    if (record.fault != RecordFault::none) {
      damaged = record_problem(record);
      return false;
    }
    const CardRecord card = CardRecord::from_bytes(record.bytes);
    totals.add(card);
    if (list.listed(card)) out << card_names_to_csv(card) << "," << list.fields(card) << "\r\n";
    return true;
  });
  if (const int status = pass_status(what, damaged, read, store, err); status != 0) return status;
  out << "total,,,," << list.total(totals) << "\r\n";
  return 0;
}
