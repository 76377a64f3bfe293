#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "catalogue/collection_totals.h"
#include "tools/invocation.h"

// A list of cards as CSV, in card order: the header, one row for each card
// that `listed` picks (its number and names, then its `fields`), and, once
// every card has been read, the row of `total`, whose card number is "total"
// and whose names are empty. A damaged record stops the list before its total.
struct CardList {
  std::string_view command;
  std::string_view header;
  bool (*listed)(const CardRecord& card);
  std::string (*fields)(const CardRecord& card);
  std::string (*total)(const CollectionTotals& totals);
};

int write_card_list(const Invocation& given, const CardList& list, std::ostream& out,
                    std::ostream& err);
