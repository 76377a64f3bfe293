#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/card_record.h"

// Reads the cards of a load input: fixed 100-character records, one a line,
// or CSV with the card header. A byte-order mark at the start is skipped, and
// lines before the data that begin with "#" are comments; blank lines may end
// the input. Every card is checked by the rule of a sound record, and for card
// 000 and a key that comes twice; on the first bad line the result is false
// and `error` names the line, the field and what is wrong.
bool parse_cards(std::string_view input, std::vector<CardRecord>& cards, std::string& error);
