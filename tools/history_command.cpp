#include <algorithm>
#include <array>

#include "shell/number_pattern.h"
#include "tools/amount_text.h"
#include "tools/card_csv.h"
#include "tools/card_pass.h"
#include "tools/commands.h"
#include "tools/csv.h"
#include "tools/edition.h"
#include "tools/messages.h"

extern const char kHistoryUsage[] =
    "Usage: vurn-cardfile history [--csv] CARDFILE [CARD]\n"
    "Prints one line for each price update of CARDFILE, oldest first: the date\n"
    "(UTC), the edition, the value at selling prices after the update and its\n"
    "change, and a bar of '#', 40 for the largest value and the others in\n"
    "proportion, rounded half up. Between two updates, a line 'copies held:'\n"
    "gives what the counts changed in the value meanwhile. With --csv, every row\n"
    "with its time, the values and the costs to complete before and after, that\n"
    "change of the counts since the update before, and no bar.\n"
    "With CARD (such as 3, 003 or 12A; 12a is 12A), the buying and selling\n"
    "prices of that card after each price update, with their changes; with\n"
    "--csv, before and after. A card file keeps each card's prices from its\n"
    "first update by this version on. A CARD that is not in CARDFILE is an\n"
    "error.\n";

namespace {

// The bar of the largest value after an update; the others are scaled to it.
constexpr std::uint64_t kLongestBar = 40;

// The label of the line between two updates that says what the counts did.
constexpr std::string_view kCountsLabel = "copies held:";

std::string padded(std::string text, std::size_t width, bool right) {
  const std::size_t have = character_count(text);
  if (have >= width) return text;
  const std::string fill(width - have, ' ');
  return right ? fill + text : text + fill;
}

// What the counts did to the value between update `i - 1` and update `i`:
// the value before the later update against the value after the earlier one.
std::string counts_change(const std::vector<PriceHistoryRow>& rows, std::size_t i, bool csv) {
  return change_text(rows[i - 1].value_after, rows[i].value_before, csv);
}

void print_lines(const std::vector<PriceHistoryRow>& rows, std::ostream& out) {
  std::uint64_t largest = 0;
  std::size_t edition_width = rows.size() > 1 ? kCountsLabel.size() : 0;
  std::size_t value_width = 0;
  std::size_t change_width = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PriceHistoryRow& row = rows[i];
    largest = std::max(largest, row.value_after);
    edition_width = std::max(edition_width, character_count(row.edition));
    value_width = std::max(value_width, amount_text(row.value_after).size());
    change_width =
        std::max(change_width, change_text(row.value_before, row.value_after, false).size());
    if (i > 0) change_width = std::max(change_width, counts_change(rows, i, false).size());
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PriceHistoryRow& row = rows[i];
    if (i > 0) {
      out << std::string(10, ' ') << "  " << padded(std::string(kCountsLabel), edition_width, false)
          << "  " << std::string(value_width, ' ') << "  "
          << padded(counts_change(rows, i, false), change_width, true) << "\n";
    }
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
  out << "at,edition,value_before,value_after,value_change,cost_before,cost_after,"
         "value_change_by_counts\r\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PriceHistoryRow& row = rows[i];
    out << row.at << "," << csv_field(row.edition) << "," << csv_amount(row.value_before) << ","
        << csv_amount(row.value_after) << ","
        << change_text(row.value_before, row.value_after, true) << ","
        << csv_amount(row.cost_before) << "," << csv_amount(row.cost_after) << ","
        << (i > 0 ? counts_change(rows, i, true) : "") << "\r\n";
  }
}

int value_history(const std::string& what, BatchStore& store, bool csv, std::ostream& out,
                  std::ostream& err) {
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
  if (csv) {
    print_csv(rows, out);
  } else if (rows.empty()) {
    out << "no price update is recorded yet\n";
  } else {
    print_lines(rows, out);
  }
  return 0;
}

// A card as the user names it, "3", "003" or "12A", as its 4-byte key
// ("003 ", "012A"); "" when it is not a card number from 1 to 999 with at
// most one suffix character after it. A lower-case suffix letter is taken as
// its capital, as the lookup's suffix field takes it: "12a" is card 012A.
std::string card_key_of(std::string_view card) {
  const std::size_t digits = std::min(card.find_first_not_of("0123456789"), card.size());
  const std::string_view number = card.substr(0, digits);
  const std::string_view suffix = card.substr(digits);
  if (number.empty() || number.size() > 3 || digits_value(number) == 0 || suffix.size() > 1 ||
      (suffix.size() == 1 && (suffix[0] <= 0x20 || suffix[0] > 0x7E))) {
    return "";
  }
  if (suffix.empty()) return to_digits(digits_value(number), 3) + " ";
  return to_digits(digits_value(number), 3) + folded_suffix(suffix[0]);
}

std::string trimmed(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? "" : std::string(text.substr(0, end + 1));
}

void print_card_lines(const CardRecord& card, const std::vector<CardPriceRow>& rows,
                      std::ostream& out) {
  const std::string first = trimmed(card.first_name());
  const std::string last = trimmed(card.last_name());
  out << "card " << key_text(card.card_key()) << ", " << first
      << (first.empty() || last.empty() ? "" : " ") << last << "\n";
  if (rows.empty()) {
    out << "no per-card history until the next update\n";
    return;
  }
  std::size_t widths[5] = {};
  const auto columns = [](const CardPriceRow& row) {
    return std::array<std::string, 5>{
        row.edition, amount_text(row.buy_after), change_text(row.buy_before, row.buy_after, false),
        amount_text(row.sell_after), change_text(row.sell_before, row.sell_after, false)};
  };
  for (const CardPriceRow& row : rows) {
    const std::array<std::string, 5> text = columns(row);
    for (std::size_t c = 0; c < text.size(); ++c) {
      widths[c] = std::max(widths[c], character_count(text[c]));
    }
  }
  for (const CardPriceRow& row : rows) {
    const std::array<std::string, 5> text = columns(row);
    out << row.at.substr(0, 10) << "  " << padded(text[0], widths[0], false) << "  buy "
        << padded(text[1], widths[1], true) << " " << padded(text[2], widths[2], true) << "  sell "
        << padded(text[3], widths[3], true) << " " << padded(text[4], widths[4], true) << "\n";
  }
}

void print_card_csv(const std::vector<CardPriceRow>& rows, std::ostream& out) {
  out << "at,edition,buy_before,buy_after,buy_change,sell_before,sell_after,sell_change\r\n";
  for (const CardPriceRow& row : rows) {
    out << row.at << "," << csv_field(row.edition) << "," << csv_amount(row.buy_before) << ","
        << csv_amount(row.buy_after) << "," << change_text(row.buy_before, row.buy_after, true)
        << "," << csv_amount(row.sell_before) << "," << csv_amount(row.sell_after) << ","
        << change_text(row.sell_before, row.sell_after, true) << "\r\n";
  }
}

int card_history(const std::string& what, BatchStore& store, const std::string& card_key, bool csv,
                 std::ostream& out, std::ostream& err) {
  CardPriceHistory history;
  if (store.card_price_history(card_key, history).is_failure()) {
    err << what << "cannot read the price history: " << store.error_message() << "\n";
    return 1;
  }
  if (history.damaged) {
    const DamagedRecord& d = *history.damaged;
    err << what << record_problem(d.stored()) << "; nothing shown\n";
    return 1;
  }
  if (!history.card) {
    err << what << "card " << key_text(card_key) << " is not in the card file\n";
    return 1;
  }
  for (const CardPriceRow& row : history.rows) {
    if (!row.sound || !edition_fault(row.edition).empty()) {
      err << what << "the prices of card " << key_text(card_key) << " in price history row "
          << row.seq << " are damaged; nothing shown\n";
      return 1;
    }
  }
  if (csv) {
    print_card_csv(history.rows, out);
  } else {
    print_card_lines(*history.card, history.rows, out);
  }
  return 0;
}

}  // namespace

int history_command(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& cardfile = given.operands[0];
  const std::string what = message_start("history", cardfile);
  std::string card_key;
  if (given.operands.size() > 1) {
    card_key = card_key_of(given.operands[1]);
    if (card_key.empty()) {
      return usage_error(
          err,
          "history: " + ::quoted(given.operands[1], '\'') + " is not a card such as 3, 003 or 12A",
          "history");
    }
  }
  BatchStore store;
  if (!open_card_file(store, cardfile, StoreMode::read_only, what, err)) return 1;
  if (card_key.empty()) return value_history(what, store, given.has("csv"), out, err);
  return card_history(what, store, card_key, given.has("csv"), out, err);
}
