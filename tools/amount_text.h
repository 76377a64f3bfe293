#pragma once

#include <cstdint>
#include <string>

#include "catalogue/collection_totals.h"

// Amounts and shares as the commands print them.

// An amount in hundredths as the reports print it, without the spaces that
// align it in their column, and with the 0 before the point of an amount
// under one that the reports leave out: "12,345.67", "0.50", "0.00".
std::string amount_text(std::uint64_t hundredths);
// An amount in hundredths as CSV gives prices: "12345.67".
std::string csv_amount(std::uint64_t hundredths);
// The change from one amount to another, signed, in that layout or as CSV:
// "+1,200.00", "-0.50", "+0.00"; as CSV "1200.00", "-0.50", "0.00".
std::string change_text(std::uint64_t before, std::uint64_t after, bool csv);

// The collection's value and cost to complete before and after a change:
// "value at selling prices 1,200.00 -> 1,250.00, cost to complete ...".
std::string value_and_cost_change(const CollectionTotals& before, const CollectionTotals& after);

// The part of the whole in per cent, to one decimal, rounded half up: 1 of 16
// is "6.3", 1 of 3 "33.3". Of nothing it is "0.0".
std::string percent_text(std::uint64_t part, std::uint64_t whole);
