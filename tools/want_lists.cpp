#include "catalogue/collection_totals.h"
#include "tools/card_csv.h"
#include "tools/command.h"

namespace {

// Writes, in card order, a CSV row for every card of which `copies` is above
// zero: the card's number and names, that count and the price.
int write_list(const Invocation& given, std::string_view command, std::string_view header,
               std::uint64_t (*copies)(const CardRecord&),
               std::string_view (CardRecord::*price)() const, std::ostream& out,
               std::ostream& err) {
  const std::string& cardfile = given.operands[0];
  const std::string what = message_start(command, cardfile);
  BatchStore store;
  if (const FileStatus opened = store.open(cardfile, StoreMode::read_only); opened.is_failure()) {
    err << what << "cannot open: " << describe_open(opened, store) << "\n";
    return 1;
  }
  out << header << "\r\n";
  std::string damaged;
  const FileStatus read = store.for_each(RecordOrder::card_key, [&](const StoredRecord& record) {
    if (record.fault != RecordFault::none) {
      damaged = record_problem(record);
      return false;
    }
    const CardRecord card = CardRecord::from_bytes(record.bytes);
    if (const std::uint64_t count = copies(card); count > 0) {
      out << card_names_to_csv(card) << "," << count << "," << price_text((card.*price)())
          << "\r\n";
    }
    return true;
  });
  return pass_status(what, damaged, read, store, err);
}

}  // namespace

int wants(const Invocation& given, std::ostream& out, std::ostream& err) {
  return write_list(given, "wants",
                    "card_number,alpha_suffix,first_name,last_name,needed,buy_price", copies_needed,
                    &CardRecord::buy_price, out, err);
}

int trades(const Invocation& given, std::ostream& out, std::ostream& err) {
  return write_list(given, "trades",
                    "card_number,alpha_suffix,first_name,last_name,extra,sell_price", copies_extra,
                    &CardRecord::sell_price, out, err);
}
