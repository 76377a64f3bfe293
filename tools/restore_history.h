#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "store/batch_store.h"

// The row of history that a restore leaves in the card file it puts back:
// "restore of NAME", what the file it replaced was worth and its prices, and
// what the restored one is worth and its prices.

// The card file before the restore: nothing for one that is not there or
// does not open as a card file; its sound cards otherwise.
struct WholesaleBefore {
  CollectionTotals totals;
  std::vector<CardPrices> prices;  // by key
};
void count_before_restore(const std::string& cardfile, WholesaleBefore& before);

// Adds the row to the restored card file: 0, or 1 after it said on `err`
// that it could not, the restore itself kept.
int record_restore(const std::string& backup_name, const std::string& cardfile,
                   const WholesaleBefore& before, const std::string& what, std::ostream& err);
