/*
 * Writes the cards of one file to standard output in write order, as raw records or as CSV. The
 * file is opened read-only, and the shared pass hands each card to a callback that prints it and
 * supplies the exit status.
 */
#include "tools/card_csv.h"
#include "tools/card_pass.h"
#include "tools/commands.h"
#include "tools/messages.h"

extern const char kDumpUsage[] =
    "Usage: vurn-cardfile dump [--csv] CARDFILE\n"
    "Writes every card of CARDFILE in write order on standard output, as fixed\n"
    "100-character records or, with --csv, as CSV with a header line. Loading a\n"
    "dump gives back the same records. A damaged record stops the dump: it is\n"
    "named on standard error, and the exit status is 1.\n";

int dump_command(const Invocation& given, std::ostream& out, std::ostream& err) {
  // Taken unchecked: the caller must have made sure that an operand is there.
  const std::string& cardfile = given.operands[0];
  const std::string what = message_start("dump", cardfile);
  BatchStore store;
  if (!open_card_file(store, cardfile, StoreMode::read_only, what, err)) return 1;
  const bool csv = given.has("csv");
  // Goes out before the pass, so a file without cards still gives a header.
  if (csv) out << kCsvHeader << ",spare\r\n";
  return pass_over_cards(store, RecordOrder::write, what, err, [&](const CardRecord& card) {
    if (csv) {
      out << card_to_csv(card) << "\r\n";
    } else {
      out << card.bytes() << "\n";
    }
    return static_cast<bool>(out);  // output that fails ends the pass
  });
}
