#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/card_record.h"

// The CSV header of card files; a load also takes it followed by ",spare".
inline constexpr std::string_view kCsvHeader =
    "card_number,alpha_suffix,first_name,last_name,special_code_1,special_code_2,"
    "buy_price,sell_price,inventory,required";

// Reads the cards of a load input: fixed 100-character records, one a line,
// or CSV with the header above. Lines before the data that begin with "#" are
// comments. Every card is checked; on the first bad line the result is false
// and `error` names the line, the field and what is wrong.
bool parse_cards(std::string_view input, std::vector<CardRecord>& cards, std::string& error);

// Splits CSV (RFC 4180) into records of fields; each record keeps the number of
// the line it begins on. False with `error` on a broken quote.
struct CsvRecord {
  std::size_t line;
  std::vector<std::string> fields;
};
bool split_csv(std::string_view text, std::size_t first_line, std::vector<CsvRecord>& records,
               std::string& error);

// One card as a CSV line with the spare field, without its line end.
std::string card_to_csv(const CardRecord& card);

// A price of the guide, such as "12.5", as the 6 digits of a card record;
// false when it is not a decimal number of at most 9999.99.
bool parse_price(std::string_view text, std::string& digits);
