#pragma once

#include <ostream>
#include <string>

#include "store/batch_store.h"

// What a price update, or its undo, says it did.

// Each card's change, a line each, put together first and written at once;
// then the change of value and cost, and what came of it all.
void print_update(const PriceUpdate& update, bool dry_run, const std::string& edition,
                  std::ostream& out);
