#include "catalogue/collection_totals.h"
#include "tools/card_csv.h"
#include "tools/card_pass.h"
#include "tools/commands.h"
#include "tools/messages.h"

extern const char kWantsUsage[] =
    "Usage: vurn-cardfile wants CARDFILE\n"
    "Writes, as CSV in card order, each card of which more copies are wanted than\n"
    "held, with the copies needed and the buying price. The header is\n"
    "  card_number,alpha_suffix,first_name,last_name,needed,buy_price\n"
    "A damaged record stops it: it is named on standard error, exit status 1.\n";

extern const char kTradesUsage[] =
    "Usage: vurn-cardfile trades CARDFILE\n"
    "Writes, as CSV in card order, each card of which more copies are held than\n"
    "wanted, with the extra copies and the selling price. The header is\n"
    "  card_number,alpha_suffix,first_name,last_name,extra,sell_price\n"
    "A damaged record stops it: it is named on standard error, exit status 1.\n";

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
  if (!open_card_file(store, cardfile, StoreMode::read_only, what, err)) return 1;
  out << header << "\r\n";
  return pass_over_cards(store, RecordOrder::card_key, what, err, [&](const CardRecord& card) {
    if (const std::uint64_t count = copies(card); count > 0) {
      out << card_names_to_csv(card) << "," << count << "," << price_text((card.*price)())
          << "\r\n";
    }
    return true;
  });
}

}  // namespace

int wants_command(const Invocation& given, std::ostream& out, std::ostream& err) {
  return write_list(given, "wants",
                    "card_number,alpha_suffix,first_name,last_name,needed,buy_price", copies_needed,
                    &CardRecord::buy_price, out, err);
}

int trades_command(const Invocation& given, std::ostream& out, std::ostream& err) {
  return write_list(given, "trades",
                    "card_number,alpha_suffix,first_name,last_name,extra,sell_price", copies_extra,
                    &CardRecord::sell_price, out, err);
}
