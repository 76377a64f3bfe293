#pragma once

#include <cstdint>

#include "catalogue/card_record.h"

// A card's counts and prices as numbers, each field of the card read once,
// and what the totals count of them.
struct CardFigures {
  explicit CardFigures(const CardRecord& card);
  std::uint64_t held;
  std::uint64_t wanted;
  std::uint64_t buy_price;
  std::uint64_t sell_price;
  // The copies wanted above those held, and held above those wanted.
  std::uint64_t needed() const { return wanted > held ? wanted - held : 0; }
  std::uint64_t extra() const { return held > wanted ? held - wanted : 0; }
  std::uint64_t value() const { return sell_price * held; }
  std::uint64_t cost_to_complete() const { return buy_price * needed(); }
};

// What a collection counts up to, card by card: the figures of the summary, of
// the want lists and of the price history, and the values, costs and totals that
// the collection price report and the shopping list print. Amounts are exact
// hundredths, no digit is dropped: a card's value is its selling price times the
// copies held, its cost to complete its buying price times the copies wanted
// above those held. The want lists' totals: the copies wanted above those held
// and held above those wanted, what the spare copies are worth at selling
// prices, and the cards of which no copy is held with one of each at buying
// prices.
struct CollectionTotals {
  std::uint64_t cards = 0;
  std::uint64_t cards_held = 0;  // cards with at least one copy held
  std::uint64_t copies_held = 0;
  std::uint64_t copies_wanted = 0;
  std::uint64_t rookie_cards = 0;  // cards with the special code "RC"
  std::uint64_t rookie_cards_held = 0;
  std::uint64_t value = 0;
  std::uint64_t cards_wanted = 0;  // cards with more copies wanted than held
  std::uint64_t cost_to_complete = 0;
  std::uint64_t copies_short = 0;
  std::uint64_t copies_spare = 0;
  std::uint64_t value_of_spares = 0;
  std::uint64_t cards_missing = 0;
  std::uint64_t cost_of_missing = 0;

  void add(const CardRecord& card) { add(card, CardFigures(card)); }
  // The card whose figures a report has already read.
  void add(const CardRecord& card, const CardFigures& figures);
};

// How one amount went to another: by how much, and which way (-1 down, 0 not
// at all, +1 up). The history's changes of value and of price are these.
struct AmountChange {
  std::uint64_t size = 0;
  int sign = 0;
};
AmountChange amount_change(std::uint64_t before, std::uint64_t after);

// The copies wanted above those held, and held above those wanted.
std::uint64_t copies_needed(const CardRecord& card);
std::uint64_t copies_extra(const CardRecord& card);

std::uint64_t card_value(const CardRecord& card);
std::uint64_t card_cost_to_complete(const CardRecord& card);
// The spare copies at the selling price.
std::uint64_t card_value_of_spares(const CardRecord& card);

// True when no copy of the card is held.
bool is_missing(const CardRecord& card);
// One copy of a card that is missing at its buying price; nothing for a card held.
std::uint64_t card_cost_of_missing(const CardRecord& card);

// True when either special code of the card is "RC".
bool is_rookie_card(const CardRecord& card);
