#include <algorithm>

#include "tools/amount_text.h"
#include "tools/card_pass.h"
#include "tools/commands.h"
#include "tools/csv.h"
#include "tools/edition.h"
#include "tools/messages.h"

extern const char kHistoryUsage[] =
    "Usage: vurn-cardfile history [--csv] CARDFILE\n"
    "Prints one line for each price update of CARDFILE, oldest first: the date\n"
    "(UTC), the edition, the value at selling prices after the update and its\n"
    "change, and a bar of '#', 40 for the largest value and the others in\n"
    "proportion, rounded half up. With --csv, every row with its time, the values\n"
    "and the costs to complete before and after, and no bar.\n";

namespace {

// The bar of the largest value after an update; the others are scaled to it.
constexpr std::uint64_t kLongestBar = 40;

std::string padded(std::string text, std::size_t width, bool right) {
  const std::size_t have = character_count(text);
  if (have >= width) return text;
  const std::string fill(width - have, ' ');
  return right ? fill + text : text + fill;
}

void print_lines(const std::vector<PriceHistoryRow>& rows, std::ostream& out) {
  std::uint64_t largest = 0;
  std::size_t edition_width = 0;
  std::size_t value_width = 0;
  std::size_t change_width = 0;
  for (const PriceHistoryRow& row : rows) {
    largest = std::max(largest, row.value_after);
    edition_width = std::max(edition_width, character_count(row.edition));
    value_width = std::max(value_width, amount_text(row.value_after).size());
    change_width =
        std::max(change_width, change_text(row.value_before, row.value_after, false).size());
  }
  for (const PriceHistoryRow& row : rows) {
    // Rounded half up, so that only a value of nothing has no bar at all.
    const std::uint64_t bar =
        largest == 0 ? 0 : (row.value_after * kLongestBar * 2 + largest) / (2 * largest);
    out << row.at.substr(0, 10) << "  " << padded(row.edition, edition_width, false) << "  "
        << padded(amount_text(row.value_after), value_width, true) << "  "
        << padded(change_text(row.value_before, row.value_after, false), change_width, true) << "  "
        << std::string(bar, '#') << "\n";
  }
}

void print_csv(const std::vector<PriceHistoryRow>& rows, std::ostream& out) {
  out << "at,edition,value_before,value_after,value_change,cost_before,cost_after\r\n";
  for (const PriceHistoryRow& row : rows) {
    out << row.at << "," << csv_field(row.edition) << "," << csv_amount(row.value_before) << ","
        << csv_amount(row.value_after) << ","
        << change_text(row.value_before, row.value_after, true) << ","
        << csv_amount(row.cost_before) << "," << csv_amount(row.cost_after) << "\r\n";
  }
}

}  // namespace

int history_command(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& cardfile = given.operands[0];
  const std::string what = message_start("history", cardfile);
  BatchStore store;
  if (!open_card_file(store, cardfile, StoreMode::read_only, what, err)) return 1;
  std::vector<PriceHistoryRow> rows;
  if (store.price_history(rows).is_failure()) {
    err << what << "cannot read the price history: " << store.error_message() << "\n";
    return 1;
  }
  // Every row is looked at before any is printed, so that a damaged history
  // prints nothing that looks sound.
  for (const PriceHistoryRow& row : rows) {
    if (!row.sound || !edition_fault(row.edition).empty()) {
      err << what << "price history row " << row.seq << " is damaged; nothing shown\n";
      return 1;
    }
  }
  if (given.has("csv")) {
    print_csv(rows, out);
  } else if (rows.empty()) {
    out << "no price update is recorded yet\n";
  } else {
    print_lines(rows, out);
  }
  return 0;
}
