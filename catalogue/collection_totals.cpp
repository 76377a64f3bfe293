#include "catalogue/collection_totals.h"

std::uint64_t copies_needed(const CardRecord& card) {
  const std::uint64_t held = digits_value(card.inventory());
  const std::uint64_t wanted = digits_value(card.required());
  return wanted > held ? wanted - held : 0;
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

void CollectionTotals::add(const CardRecord& card) {
  const std::uint64_t held = digits_value(card.inventory());
  const bool rookie = is_rookie_card(card);
  ++cards;
  copies_held += held;
  copies_wanted += digits_value(card.required());
  if (held > 0) ++cards_held;
  if (rookie) ++rookie_cards;
  if (rookie && held > 0) ++rookie_cards_held;
  value += card_value(card);
  if (copies_needed(card) > 0) ++cards_wanted;
  cost_to_complete += card_cost_to_complete(card);
  copies_short += copies_needed(card);
  copies_spare += copies_extra(card);
  value_of_spares += card_value_of_spares(card);
  if (is_missing(card)) ++cards_missing;
  cost_of_missing += card_cost_of_missing(card);
}
