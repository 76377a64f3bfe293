/*
 * Prints what a change to a card file would do, from a CardChanges worked out beforehand.
 * print_changes() writes one line for each listed card through change_text(), then the totals
 * before and after. The helpers above it turn fixed-width record fields into readable text, and
 * difference() compares those texts to show only what changed.
 */
#include "tools/dry_run_changes.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/amount_text.h"
#include "tools/card_csv.h"
#include "tools/messages.h"

namespace {

// Cuts trailing spaces only; a field of nothing but spaces becomes empty. The result points into
// the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// The space goes in only when both parts are there, so a card with just one of the names gets no
// stray space.
std::string name_of(const CardRecord& card) {
  std::string name(trimmed(card.first_name()));
  if (!name.empty() && !trimmed(card.last_name()).empty()) name += ' ';
  name += trimmed(card.last_name());
  return name;
}

// Blank codes read as "none" so that a change to or from them still has a word on each side of the
// arrow.
std::string codes_of(const CardRecord& card) {
  std::string codes(trimmed(card.special_code_1()));
  if (!codes.empty() && !trimmed(card.special_code_2()).empty()) codes += ' ';
  codes += trimmed(card.special_code_2());
  return codes.empty() ? "none" : codes;
}

// A card as a line names it: its name, its counts and its prices.
std::string card_text(const CardRecord& card) {
  return name_of(card) + ", held " + std::to_string(digits_value(card.inventory())) + ", wanted " +
         std::to_string(digits_value(card.required())) + ", buy " + price_text(card.buy_price()) +
         ", sell " + price_text(card.sell_price());
}

// What changes between two records of one card: each field that differs,
// before and after.
std::string difference(const CardRecord& before, const CardRecord& after) {
  std::string text;
  // Adds a field only when its two texts differ, with a comma before all but the first: "held 1 ->
  // 3, wanted 0 -> 2".
  const auto add = [&](const char* field, const std::string& was, const std::string& is) {
    if (was == is) return;
    text += text.empty() ? "" : ", ";
    text += field;
    text += " " + was + " -> " + is;
  };
  add("name", name_of(before), name_of(after));
  add("codes", codes_of(before), codes_of(after));
  add("held", std::to_string(digits_value(before.inventory())),
      std::to_string(digits_value(after.inventory())));
  add("wanted", std::to_string(digits_value(before.required())),
      std::to_string(digits_value(after.required())));
  add("buy", price_text(before.buy_price()), price_text(after.buy_price()));
  add("sell", price_text(before.sell_price()), price_text(after.sell_price()));
  // The card is known to have changed, so when none of the compared texts differs, the line still
  // has to say something.
  return text.empty() ? "its spare field" : text;
}

// The order of the tests matters: a damaged record is dealt with first, without reading `before`.
// After that, a missing `after` means removed and a missing `before` means added, so the last line
// can read both.
std::string change_text(const CardChange& c) {
  // A damaged record's key may hold any byte: its place names it.
  if (c.damaged) {
    std::string line = "the damaged record " + std::to_string(c.seq) + " of the write order";
    if (!c.after) return line + " removed";
    return line + " becomes card " + key_text(c.after->card_key()) + ": " + card_text(*c.after);
  }
  std::string line = "card " + key_text(c.key);
  if (!c.after) return line + " removed: " + card_text(*c.before);
  if (!c.before) return line + " added: " + card_text(*c.after);
  return line + " changed: " + difference(*c.before, *c.after);
}

}  // namespace

void print_changes(const CardChanges& c, std::ostream& out) {
  std::string lines;
  for (const CardChange& change : c.cards) lines += change_text(change) + "\n";
  // The list may hold fewer cards than changed: with 30 added, 5 changed and 20 listed, 15 more
  // are reported. The subtraction is unsigned, so the list must never be longer than the three
  // counts together.
  const std::uint64_t more = c.added + c.removed + c.changed - c.cards.size();
  if (more > 0) lines += "and " + count_of(more, "more card", "more cards") + "\n";
  out << lines;
  // The count before is rebuilt from the cards that were already there, which leaves out the added
  // ones: 2 removed, 3 changed and 95 unchanged make 100.
  out << "cards " << (c.removed + c.changed + c.unchanged) << " -> " << c.after.cards << ": "
      << c.added << " added, " << c.removed << " removed, " << c.changed << " changed, "
      << c.unchanged << " unchanged\n";
  // Has its own line because the lines for changed cards compare fields, not places in the file.
  if (c.reordered) out << "the write order changes\n";
  out << "copies held " << c.before.copies_held << " -> " << c.after.copies_held
      << ", copies wanted " << c.before.copies_wanted << " -> " << c.after.copies_wanted << "\n";
  out << value_and_cost_change(c.before, c.after) << "\n";
  if (c.damaged) {
    const DamagedRecord& d = *c.damaged;
    out << record_problem(d.stored()) << "; the figures before count no damaged record\n";
  }
}
