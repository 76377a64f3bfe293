/*
 * Sums a card file in a single read-only pass into one CollectionTotals, then prints it as
 * labelled lines or as CSV. Both printers take the same finished totals and only format them, so
 * the two forms report the same figures. Nothing is written to `out` before the pass has ended
 * with status 0.
 */
#include "catalogue/collection_totals.h"
#include "tools/amount_text.h"
#include "tools/card_pass.h"
#include "tools/commands.h"
#include "tools/messages.h"

// A const at namespace scope is local to its file in C++; `extern` lets other files link to this
// text.
extern const char kSummaryUsage[] =
    "Usage: vurn-cardfile summary [--csv] CARDFILE\n"
    "Prints, one labelled line each: the cards in CARDFILE and those held (more\n"
    "than no copies), with the per cent of the cards in the file that are held\n"
    "(percent_of_set in CSV), to one decimal, rounded half up; the copies held;\n"
    "the rookie cards (special code RC) held and in the file; the value at\n"
    "selling prices, as the collection-price report totals it; and the cards\n"
    "still wanted (more copies wanted than held) with the cost to complete at\n"
    "buying prices, as the shopping list totals it. With --csv, the same as a\n"
    "header line and one row, amounts without thousands separators.\n"
    "A damaged record stops it: it is named on standard error, exit status 1.\n";

namespace {

void print_lines(const CollectionTotals& t, std::ostream& out) {
  out << "cards:         " << t.cards_held << " held of " << t.cards << " in the file ("
      << percent_text(t.cards_held, t.cards) << "% of the cards in the file)\n"
      << "copies held:   " << t.copies_held << "\n"
      << "rookie cards:  " << t.rookie_cards_held << " held of " << t.rookie_cards
      << " in the file\n"
      << "value:         " << amount_text(t.value) << " at selling prices\n"
      << "still wanted:  " << t.cards_wanted << " cards, " << amount_text(t.cost_to_complete)
      << " to complete at buying prices\n";
}

// Header and row are matched by position alone, so a new column must go into both at the same
// place. Totals come before held counts here, the reverse of print_lines: 3 held of 12 starts the
// row "12,3,25.0".
void print_csv(const CollectionTotals& t, std::ostream& out) {
  out << "cards,cards_held,percent_of_set,copies_held,rookie_cards,rookie_cards_held,"
         "value,cards_wanted,cost_to_complete\r\n"
      << t.cards << "," << t.cards_held << "," << percent_text(t.cards_held, t.cards) << ","
      << t.copies_held << "," << t.rookie_cards << "," << t.rookie_cards_held << ","
      << csv_amount(t.value) << "," << t.cards_wanted << "," << csv_amount(t.cost_to_complete)
      << "\r\n";
}

}  // namespace

// The caller must have made sure of one operand, as operands[0] is read unchecked.
int summary_command(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& cardfile = given.operands[0];
  const std::string what = message_start("summary", cardfile);
  BatchStore store;
  if (!open_card_file(store, cardfile, StoreMode::read_only, what, err)) return 1;
  CollectionTotals totals;
  const int status =
      pass_over_cards(store, RecordOrder::card_key, what, err, [&](const CardRecord& card) {
        totals.add(card);
        return true;
      });
  // Totals cut short by a failed pass are dropped here, not printed as if complete.
  if (status != 0) return status;
  if (given.has("csv")) {
    print_csv(totals, out);
  } else {
    print_lines(totals, out);
  }
  return 0;
}
