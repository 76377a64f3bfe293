#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "store/batch_store.h"

class InputLines;

// The prices of one edition of the price guide, as CSV with the header below.
inline constexpr std::string_view kGuideHeader = "card_number,alpha_suffix,buy_price,sell_price";

// One row of a guide, held in place: a guide may list every card.
struct GuidePrice {
  std::size_t line;
  FixedText<4> card_key;    // the card number and suffix
  FixedText<6> buy_price;   // 6 digits, hundredths
  FixedText<6> sell_price;  // 6 digits, hundredths
};

// Reads a guide. A byte-order mark at the start is skipped, and lines before
// the header that begin with "#" are comments. Every bad row is named in
// `errors` ("line 4: ..."); the result is true only when there are none. A
// quoted field that is never closed is the only error, whatever the rows
// before it; an input that stops short (the InputLines' error()) gives no
// prices and no errors.
bool read_guide(InputLines& lines, std::vector<GuidePrice>& prices,
                std::vector<std::string>& errors);

// The same of a text in memory.
bool parse_guide(std::string_view text, std::vector<GuidePrice>& prices,
                 std::vector<std::string>& errors);

// The guide named on the command line ("-" is standard input), for a
// command: read line by line within the InputLimits into `prices` and
// `errors` as read_guide does. When it cannot be read it says so on `err`
// after `what` ("...: cannot read guide.csv: Is a directory; nothing
// changed") and is false.
bool read_command_guide(const std::string& name, const std::string& what,
                        std::vector<GuidePrice>& prices, std::vector<std::string>& errors,
                        std::ostream& err);
