/*
 * Turns the results of opening and reading a card store into a bool or an exit status, writing one
 * line to the error stream for a failure.
 */
#include "tools/card_pass.h"

#include "store/card_check.h"
#include "tools/messages.h"

bool open_card_file(BatchStore& store, const std::string& cardfile, StoreMode mode,
                    const std::string& what, std::ostream& err) {
  const FileStatus opened = store.open(cardfile, mode);
  if (opened.is_failure()) err << what << "cannot open: " << describe_open(opened, store) << "\n";
  return !opened.is_failure();
}

int pass_over_cards(BatchStore& store, RecordOrder order, const std::string& what,
                    std::ostream& err, const std::function<bool(const CardRecord&)>& visit,
                    std::string_view outcome) {
  // Stays empty unless a record has a fault: the callback's false alone can't tell damage from a
  // stop that `visit` asked for.
  std::string damaged;
  const FileStatus read = store.for_each(order, [&](const StoredRecord& record) {
    if (record.fault != RecordFault::none) {
      damaged = record_problem(record);
      return false;
    }
    return visit(CardRecord::from_bytes(record.bytes));
  });
  // Tested before the read status, so a damaged record is reported once, by its own problem,
  // whatever status the stopped pass returns.
  if (!damaged.empty()) {
    err << what << damaged << "; " << outcome << "\n";
    return 1;
  }
  if (read.is_failure()) {
    err << what << "cannot read: " << store.error_message() << "; " << outcome << "\n";
    return 1;
  }
  return 0;
}
