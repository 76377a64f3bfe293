#pragma once

#include <string>
#include <string_view>
#include <vector>

// The prices of one edition of the price guide, as CSV with the header below.
inline constexpr std::string_view kGuideHeader = "card_number,alpha_suffix,buy_price,sell_price";

struct GuidePrice {
  std::size_t line;
  std::string card_key;    // 4 characters: the card number and suffix
  std::string buy_price;   // 6 digits, hundredths
  std::string sell_price;  // 6 digits, hundredths
};

// Reads a guide. A byte-order mark at the start is skipped, and lines before
// the header that begin with "#" are comments. Every bad row is named in `errors` ("line 4: ...");
// the result is true only when there are none.
bool parse_guide(std::string_view text, std::vector<GuidePrice>& prices,
                 std::vector<std::string>& errors);
