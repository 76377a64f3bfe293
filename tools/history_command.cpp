#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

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
    "Prints one line for each row of the price history of CARDFILE, oldest\n"
    "first: the date (UTC), the edition, the value at selling prices after it\n"
    "and its change, and a bar of '#', 40 for the largest value and the others\n"
    "in proportion, rounded half up. A row is kept by each price update and by\n"
    "each command that sets prices or counts wholesale: 'load of NAME', 'load\n"
    "--replace of NAME', 'restore of NAME', 'undo of EDITION'. Between two rows,\n"
    "a line 'copies held:' gives what the counts changed in the value meanwhile,\n"
    "where they changed it. The last line, 'now', is the value now, as summary\n"
    "gives it, with its change since the last row. With --csv, every row with\n"
    "its time, the values and the costs to complete before and after, that\n"
    "change of the counts since the row before, and no bar; the last row is now.\n"
    "With CARD (such as 3, 003 or 12A; 12a is 12A), the card's buying and\n"
    "selling prices at the start and after each row, with their changes; with\n"
    "--csv, before and after. A card file keeps each card's prices from its\n"
    "first update by this version on. A CARD that is not in CARDFILE is an\n"
    "error.\n";

namespace {

// The bar of the largest value after an update; the others are scaled to it.
constexpr std::uint64_t kLongestBar = 40;

// The label of the line between two updates that says what the counts did.
constexpr std::string_view kCountsLabel = "copies held:";
// The label of a card's prices before the first row of its history.
constexpr std::string_view kStartLabel = "start";

// Measures in characters, not bytes, so an edition with accented letters still lines up. A text
// already as wide as the column comes back whole, never cut.
std::string padded(std::string text, std::size_t width, bool right) {
  const std::size_t have = character_count(text);
  if (have >= width) return text;
  const std::string fill(width - have, ' ');
  return right ? fill + text : text + fill;
}

// What the counts did to the value between row `i - 1` and row `i`: the
// value before the later row against the value after the earlier one. A
// restore puts another file in place, whose counts are not those before it:
// no change by the counts is told there.
std::optional<std::string> counts_change(const std::vector<PriceHistoryRow>& rows, std::size_t i,
                                         bool csv) {
  if (i == 0 || history_kind(rows[i].edition) == HistoryKind::restore) return std::nullopt;
  return change_text(rows[i - 1].value_after, rows[i].value_before, csv);
}

// A line of the plain history: a row, the counts' change between two rows,
// or now.
struct HistoryLine {
  std::string date;  // "" on a line of the counts' change
  std::string label;
  std::string value;
  std::string change;
  std::uint64_t bar_value = 0;
  bool bar = false;
};

std::vector<HistoryLine> history_lines(const std::vector<PriceHistoryRow>& rows,
                                       const PriceHistoryRow* now) {
  std::vector<HistoryLine> lines;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PriceHistoryRow& row = rows[i];
    // Where the counts changed nothing, no line says so.
    if (const auto by_counts = counts_change(rows, i, false);
        by_counts && row.value_before != rows[i - 1].value_after) {
      lines.push_back({"", std::string(kCountsLabel), "", *by_counts});
    }
    lines.push_back({row.at.substr(0, 10), row.edition, amount_text(row.value_after),
                     change_text(row.value_before, row.value_after, false), row.value_after, true});
  }
  if (now == nullptr) return lines;
  lines.push_back(
      {now->at.substr(0, 10), now->edition, amount_text(now->value_after),
       rows.empty() ? "" : change_text(rows.back().value_after, now->value_after, false),
       now->value_after, true});
  return lines;
}

void print_lines(const std::vector<PriceHistoryRow>& rows, const PriceHistoryRow* now,
                 std::ostream& out) {
  const std::vector<HistoryLine> lines = history_lines(rows, now);
  std::uint64_t largest = 0;
  std::size_t widths[3] = {};
  for (const HistoryLine& line : lines) {
    largest = std::max(largest, line.bar_value);
    widths[0] = std::max(widths[0], character_count(line.label));
    widths[1] = std::max(widths[1], line.value.size());
    widths[2] = std::max(widths[2], line.change.size());
  }
  for (const HistoryLine& line : lines) {
    // Rounded half up, so that only a value of nothing has no bar at all.
    const std::uint64_t bar =
        largest == 0 ? 0 : (line.bar_value * kLongestBar * 2 + largest) / (2 * largest);
    std::string text = padded(line.date, 10, false) + "  " + padded(line.label, widths[0], false) +
                       "  " + padded(line.value, widths[1], true);
    if (widths[2] > 0) text += "  " + padded(line.change, widths[2], true);
    if (line.bar) text += "  " + std::string(bar, '#');
    out << text.substr(0, text.find_last_not_of(' ') + 1) << "\n";
  }
}

void print_csv_row(const PriceHistoryRow& row, const std::optional<std::string>& by_counts,
                   std::ostream& out) {
  out << row.at << "," << csv_field(row.edition) << "," << csv_amount(row.value_before) << ","
      << csv_amount(row.value_after) << "," << change_text(row.value_before, row.value_after, true)
      << "," << csv_amount(row.cost_before) << "," << csv_amount(row.cost_after) << ","
      << by_counts.value_or("") << "\r\n";
}

void print_csv(const std::vector<PriceHistoryRow>& rows, const PriceHistoryRow* now,
               std::ostream& out) {
  out << "at,edition,value_before,value_after,value_change,cost_before,cost_after,"
         "value_change_by_counts\r\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    print_csv_row(rows[i], counts_change(rows, i, true), out);
  }
  // Now changes nothing itself: what it adds since the last row is the counts'.
  if (now == nullptr) return;
  print_csv_row(*now,
                rows.empty()
                    ? std::nullopt
                    : std::optional(change_text(rows.back().value_after, now->value_before, true)),
                out);
}

// The collection as it is now, as summary counts it, as a row of the
// history that changes nothing; false after it said why there is none.
bool now_row(const std::string& what, BatchStore& store, PriceHistoryRow& now, std::ostream& err) {
  CollectionTotals totals;
  if (pass_over_cards(store, RecordOrder::card_key, what, err, [&](const CardRecord& card) {
        totals.add(card);
        return true;
      }) != 0) {
    return false;
  }
  now.at = utc_time_now();
  now.edition = "now";
  now.value_before = now.value_after = totals.value;
  now.cost_before = now.cost_after = totals.cost_to_complete;
  return true;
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
  // A damaged record leaves the value now uncounted: the rows are shown
  // without it, and the record named.
  PriceHistoryRow now;
  const bool counted = now_row(what, store, now, err);
  const PriceHistoryRow* shown_now = counted ? &now : nullptr;
  if (csv) {
    print_csv(rows, shown_now, out);
    return counted ? 0 : 1;
  }
  if (rows.empty()) out << "no price update is recorded yet\n";
  print_lines(rows, shown_now, out);
  return counted ? 0 : 1;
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
  // Only spaces at the end go; a text of nothing but spaces gives "".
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
  std::size_t widths[5] = {character_count(kStartLabel)};
  const auto columns = [](const CardPriceRow& row) {
    return std::array<std::string, 5>{
        row.edition, amount_text(row.buy_after), change_text(row.buy_before, row.buy_after, false),
        amount_text(row.sell_after), change_text(row.sell_before, row.sell_after, false)};
  };
  // The prices the card had before the first row, with no change.
  const std::array<std::string, 5> start = {std::string(kStartLabel),
                                            amount_text(rows.front().buy_before), "",
                                            amount_text(rows.front().sell_before), ""};
  std::vector<std::pair<std::string, std::array<std::string, 5>>> lines = {{"", start}};
  for (const CardPriceRow& row : rows) lines.emplace_back(row.at.substr(0, 10), columns(row));
  for (const auto& line : lines) {
    for (std::size_t c = 0; c < line.second.size(); ++c) {
      widths[c] = std::max(widths[c], character_count(line.second[c]));
    }
  }
  for (const auto& [date, text] : lines) {
    const std::string printed =
        padded(date, 10, false) + "  " + padded(text[0], widths[0], false) + "  buy " +
        padded(text[1], widths[1], true) + " " + padded(text[2], widths[2], true) + "  sell " +
        padded(text[3], widths[3], true) + " " + padded(text[4], widths[4], true);
    out << printed.substr(0, printed.find_last_not_of(' ') + 1) << "\n";
  }
}

// Without rows this writes the header alone, where the text form has a sentence instead.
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
  // Comes before the test for a missing card, so that a damaged record is reported as such and not
  // as a card the file does not have.
  if (history.damaged) {
    const DamagedRecord& d = *history.damaged;
    err << what << record_problem({d.seq, d.bytes, d.type, d.fault, d.key, d.key_type})
        << "; nothing shown\n";
    return 1;
  }
  // Must stay ahead of the printing below, which dereferences history.card.
  if (!history.card) {
    err << what << "card " << key_text(card_key) << " is not in the card file\n";
    return 1;
  }
  // One bad row withholds the whole history, including the sound rows before it.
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
    // Done before the file is opened, so a mistyped card is a usage error whatever state the file
    // is in.
    card_key = card_key_of(given.operands[1]);
    if (card_key.empty()) {
      // The leading :: on quoted turns off argument-dependent lookup, which for a std::string
      // argument could also find std::quoted.
      return usage_error(
          err,
          "history: " + ::quoted(given.operands[1], '\'') + " is not a card such as 3, 003 or 12A",
          "history");
    }
  }
  BatchStore store;
  if (!open_card_file(store, cardfile, StoreMode::read_only, what, err)) return 1;
  // An empty key can only mean that no CARD was given, since one that card_key_of refused has
  // already returned above.
  if (card_key.empty()) return value_history(what, store, given.has("csv"), out, err);
  return card_history(what, store, card_key, given.has("csv"), out, err);
}
