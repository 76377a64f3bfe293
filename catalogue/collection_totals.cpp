#include "catalogue/collection_totals.h"

namespace {

// The copies wanted above those held, and held above those wanted: the rules
// of copies_needed and copies_extra and of the totals, which read each field
// of a card once.
std::uint64_t needed(std::uint64_t held, std::uint64_t wanted) {
  return wanted > held ? wanted - held : 0;
}
std::uint64_t extra(std::uint64_t held, std::uint64_t wanted) {
  return held > wanted ? held - wanted : 0;
}

}  // namespace

std::uint64_t copies_needed(const CardRecord& card) {
  return needed(digits_value(card.inventory()), digits_value(card.required()));
}

std::uint64_t copies_extra(const CardRecord& card) {
  return extra(digits_value(card.inventory()), digits_value(card.required()));
}

std::uint64_t card_value(const CardRecord& card) {
  return digits_value(card.sell_price()) * digits_value(card.inventory());
}

std::uint64_t card_cost_to_complete(const CardRecord& card) {
  return digits_value(card.buy_price()) * copies_needed(card);
}

std::uint64_t card_value_of_spares(const CardRecord& card) {
  return digits_value(card.sell_price()) * copies_extra(card);
}

bool is_missing(const CardRecord& card) { return digits_value(card.inventory()) == 0; }

std::uint64_t card_cost_of_missing(const CardRecord& card) {
  return is_missing(card) ? digits_value(card.buy_price()) : 0;
}

AmountChange amount_change(std::uint64_t before, std::uint64_t after) {
  if (after > before) return {after - before, 1};
  if (after < before) return {before - after, -1};
  return {};
}

bool is_rookie_card(const CardRecord& card) {
  return card.special_code_1() == "RC  " || card.special_code_2() == "RC  ";
}

// As the functions above, card by card, each field of the card read once.
void CollectionTotals::add(const CardRecord& card) {
  const std::uint64_t held = digits_value(card.inventory());
  const std::uint64_t wanted = digits_value(card.required());
  const std::uint64_t sell = digits_value(card.sell_price());
  const std::uint64_t buy = digits_value(card.buy_price());
  const std::uint64_t missing = needed(held, wanted);
  const std::uint64_t spare = extra(held, wanted);
  const bool rookie = is_rookie_card(card);
  ++cards;
  copies_held += held;
  copies_wanted += wanted;
  if (held > 0) ++cards_held;
  if (rookie) ++rookie_cards;
  if (rookie && held > 0) ++rookie_cards_held;
  value += sell * held;
  if (missing > 0) ++cards_wanted;
  cost_to_complete += buy * missing;
  copies_short += missing;
  copies_spare += spare;
  value_of_spares += sell * spare;
  if (held == 0) ++cards_missing;
  if (held == 0) cost_of_missing += buy;
}
