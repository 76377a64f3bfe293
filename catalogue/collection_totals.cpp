/*
 * Turns the digit fields of a card into numbers and sums them over a collection. The single-card
 * functions parse the card anew for each answer, while add takes figures already read, so a caller
 * can parse a card once. The fields must hold digits only, as digits_value does not check them.
 */
#include "catalogue/collection_totals.h"

CardFigures::CardFigures(const CardRecord& card)
    : held(digits_value(card.inventory())),
      wanted(digits_value(card.required())),
      buy_price(digits_value(card.buy_price())),
      sell_price(digits_value(card.sell_price())) {}

std::uint64_t copies_needed(const CardRecord& card) { return CardFigures(card).needed(); }

std::uint64_t copies_extra(const CardRecord& card) { return CardFigures(card).extra(); }

std::uint64_t card_value(const CardRecord& card) { return CardFigures(card).value(); }

std::uint64_t card_cost_to_complete(const CardRecord& card) {
  return CardFigures(card).cost_to_complete();
}

std::uint64_t card_value_of_spares(const CardRecord& card) {
  const CardFigures figures(card);
  // Held 042, wanted 007 and a selling price of 001250 give 35 spare copies worth 43750
  // hundredths.
  return figures.sell_price * figures.extra();
}

bool is_missing(const CardRecord& card) { return digits_value(card.inventory()) == 0; }

std::uint64_t card_cost_of_missing(const CardRecord& card) {
  return is_missing(card) ? digits_value(card.buy_price()) : 0;
}

AmountChange amount_change(std::uint64_t before, std::uint64_t after) {
  // The smaller amount is subtracted from the larger, since an unsigned difference below zero
  // would wrap.
  if (after > before) return {after - before, 1};
  if (after < before) return {before - after, -1};
  return {};
}

bool is_rookie_card(const CardRecord& card) {
  // The views span the full 4-character field, so the padding spaces are part of the match.
  return card.special_code_1() == "RC  " || card.special_code_2() == "RC  ";
}

// As the functions above, card by card.
void CollectionTotals::add(const CardRecord& card, const CardFigures& figures) {
  const std::uint64_t held = figures.held;
  const std::uint64_t missing = figures.needed();
  const std::uint64_t spare = figures.extra();
  // Only the special codes come from the card itself, so the figures must be of the same card.
  const bool rookie = is_rookie_card(card);
  ++cards;
  copies_held += held;
  copies_wanted += figures.wanted;
  if (held > 0) ++cards_held;
  if (rookie) ++rookie_cards;
  if (rookie && held > 0) ++rookie_cards_held;
  value += figures.value();
  if (missing > 0) ++cards_wanted;
  cost_to_complete += figures.cost_to_complete();
  copies_short += missing;
  copies_spare += spare;
  value_of_spares += figures.sell_price * spare;
  if (held == 0) ++cards_missing;
  if (held == 0) cost_of_missing += figures.buy_price;
}
