/*
 * Converts between typed or CSV text and the fixed-width digits of a card record, and writes a
 * card as CSV. The parsers set `digits` only when they succeed, so a caller may reuse one string.
 * card_to_csv extends the line that card_names_to_csv begins.
 */
#include "tools/card_csv.h"

#include "shell/number_pattern.h"
#include "tools/csv.h"

bool parse_whole(std::string_view text, std::size_t width, std::string& digits) {
  if (text.empty() || text.size() > width || !all_digits(text)) return false;
  digits = to_digits(digits_value(text), width);
  return true;
}

bool parse_price(std::string_view text, std::string& digits) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view cents =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // Either side of the point may be missing, but not both: "." is refused. In "1.2.3" the cents
  // would be "2.3", which is too long.
  if (whole.size() > 4 || cents.size() > 2 || (whole.empty() && cents.empty()) ||
      !all_digits(whole) || !all_digits(cents)) {
    return false;
  }
  std::string hundredths(cents);
  // Pads on the right, since ".5" means 50 hundredths: "12.5" becomes "0012" and "50".
  hundredths.resize(2, '0');
  digits = to_digits(digits_value(whole), 4) + hundredths;
  return true;
}

std::string price_text(std::string_view digits) {
  return std::to_string(digits_value(digits.substr(0, 4))) + "." + std::string(digits.substr(4, 2));
}

std::string card_names_to_csv(const CardRecord& card) {
  return std::to_string(digits_value(card.card_number())) + "," + csv_field(card.alpha_suffix()) +
         "," + csv_field(card.first_name()) + "," + csv_field(card.last_name());
}

std::string card_to_csv(const CardRecord& card) {
  return card_names_to_csv(card) + "," + csv_field(card.special_code_1()) + "," +
         csv_field(card.special_code_2()) + "," + price_text(card.buy_price()) + "," +
         price_text(card.sell_price()) + "," + std::to_string(digits_value(card.inventory())) +
         "," + std::to_string(digits_value(card.required())) + "," + csv_field(card.spare());
}

std::string key_text(std::string_view card_key) {
  if (card_key.ends_with(' ')) card_key.remove_suffix(1);
  return std::string(card_key);
}
