#pragma once

#include <string>
#include <string_view>

#include "catalogue/card_record.h"

// The CSV form of a card, as dump writes it and load reads it.

// The header of a card CSV; load also takes it followed by ",spare".
inline constexpr std::string_view kCsvHeader =
    "card_number,alpha_suffix,first_name,last_name,special_code_1,special_code_2,"
    "buy_price,sell_price,inventory,required";

// One card as a CSV line with the spare field, without its line end. Texts
// lose their trailing spaces, which a load puts back.
std::string card_to_csv(const CardRecord& card);
// The first four fields of that line: card number, suffix, first and last name.
std::string card_names_to_csv(const CardRecord& card);

// A whole number as typed, "3" or "003", as the `width` digits of a field of
// a card record ("003"); false when it is not 1 to `width` digits.
bool parse_whole(std::string_view text, std::size_t width, std::string& digits);

// A card number as typed, "3" or "003", as the 3 digits of a card record;
// false when it is not 1 to 3 digits. Whether 000 may stand is the caller's.
inline bool parse_card_number(std::string_view text, std::string& digits) {
  return parse_whole(text, card_layout::card_number.width, digits);
}

// A price as typed, such as "12.5", as the 6 digits of a card record; false
// when it is not a decimal number of at most 9999.99.
bool parse_price(std::string_view text, std::string& digits);

// The 6 digits of a price as a decimal: "001250" is "12.50".
std::string price_text(std::string_view digits);

// A card key as messages name it: "001" for card 001 without a suffix,
// "001A" with one.
std::string key_text(std::string_view card_key);
