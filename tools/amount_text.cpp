/*
 * Turns amounts in hundredths and shares of a whole into the text the commands print: the plain
 * form trims the reports' column layout, the CSV form is built from the digits alone.
 */
#include "tools/amount_text.h"

#include "catalogue/collection_totals.h"
#include "catalogue/number_layout.h"
#include "shell/number_pattern.h"

std::string amount_text(std::uint64_t hundredths) {
  char laid_out[kMostAmountWidth];
  const std::string_view amount(laid_out, lay_out_amount(hundredths, laid_out));
  const std::string text(amount.substr(amount.find_first_not_of(' ')));
  // The layout leaves out the 0 before the point, so 50 hundredths come as ".50" and go out as
  // "0.50".
  return text.starts_with('.') ? "0" + text : text;
}

std::string csv_amount(std::uint64_t hundredths) {
  return std::to_string(hundredths / 100) + "." + to_digits(hundredths % 100, 2);
}

std::string change_text(std::uint64_t before, std::uint64_t after, bool csv) {
  const AmountChange change = amount_change(before, after);
  const std::string sign = change.sign < 0 ? "-" : csv ? "" : "+";
  return sign + (csv ? csv_amount(change.size) : amount_text(change.size));
}

std::string percent_text(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return "0.0";
  // Adding whole before dividing by twice the whole rounds half up: 1 of 16 gives 2016 / 32 = 63
  // tenths, "6.3".
  const std::uint64_t tenths = (part * 2000 + whole) / (2 * whole);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string value_and_cost_change(const CollectionTotals& before, const CollectionTotals& after) {
  return "value at selling prices " + amount_text(before.value) + " -> " +
         amount_text(after.value) + ", cost to complete " + amount_text(before.cost_to_complete) +
         " -> " + amount_text(after.cost_to_complete);
}
