#pragma once

#include <ostream>

#include "store/card_changes.h"

// What a load or a restore would change: a line for each card added, removed
// or changed, with what changes (the first 50, then how many more); then the
// cards, the copies, the value and the cost to complete, each before and
// after; and a line for a damaged record that the figures before do not
// count. What the dry runs of load and restore print.
void print_changes(const CardChanges& changes, std::ostream& out);
