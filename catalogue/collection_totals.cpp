#include "catalogue/collection_totals.h"

namespace {

// The copies wanted above those held: the one rule of copies_needed and of
// the totals, which read each field of a card once.
std::uint64_t needed(std::uint64_t held, std::uint64_t wanted) {
  return wanted > held ? wanted - held : 0;
}

}  // namespace

std::uint64_t copies_needed(const CardRecord& card) {
  return needed(digits_value(card.inventory()), digits_value(card.required()));
}

std::uint64_t copies_extra(const CardRecord& card) {
  const std::uint64_t held = digits_value(card.inventory());
  const std::uint64_t wanted = digits_value(card.required());
  return held > wanted ? held - wanted : 0;
}

std::uint64_t card_value(const CardRecord& card) {
  return digits_value(card.sell_price()) * digits_value(card.inventory());
}

std::uint64_t card_cost_to_complete(const CardRecord& card) {
  return digits_value(card.buy_price()) * copies_needed(card);
}

bool is_rookie_card(const CardRecord& card) {
  return card.special_code_1() == "RC  " || card.special_code_2() == "RC  ";
}

// As card_value, copies_needed and card_cost_to_complete, each field read once.
void CollectionTotals::add(const CardRecord& card) {
  const std::uint64_t held = digits_value(card.inventory());
  const std::uint64_t missing = needed(held, digits_value(card.required()));
  const bool rookie = is_rookie_card(card);
  ++cards;
  copies_held += held;
  if (held > 0) ++cards_held;
  if (rookie) ++rookie_cards;
  if (rookie && held > 0) ++rookie_cards_held;
  value += digits_value(card.sell_price()) * held;
  if (missing > 0) ++cards_wanted;
  cost_to_complete += digits_value(card.buy_price()) * missing;
}
