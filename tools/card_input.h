#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/card_record.h"

class InputLines;

// Reads the cards of a load input: fixed 100-character records, one a line,
// or CSV with the card header. A byte-order mark at the start is skipped, and
// lines before the data that begin with "#" are comments; blank lines may end
// the input. Every card is checked by the rule of a sound record, and for card
// 000 and a key that comes twice; on the first bad line the result is false
// and `error` names the line, the field and what is wrong. The input is read
// to its end even then, so that an input that stops short (the InputLines'
// error()) is refused as that whatever its lines hold, and a quoted field
// that is never closed as that.
bool read_cards(InputLines& lines, std::vector<CardRecord>& cards, std::string& error);

// The same of a text in memory.
bool parse_cards(std::string_view input, std::vector<CardRecord>& cards, std::string& error);

// The cards of an input named on the command line ("-" is standard input),
// for a command: read line by line within the InputLimits. When it cannot be
// read, or a line is bad, it says so on `err` after `what` ("...: cannot read
// cards.txt: Is a directory; nothing loaded", "...: cards.txt, line 4, field
// buy_price: ...; nothing loaded") and is false.
bool read_command_cards(const std::string& name, const std::string& what,
                        std::vector<CardRecord>& cards, std::ostream& err);

// The card keys met so far in an input: a bit for every key that a card
// number and a printable suffix make.
class CardKeySet {
 public:
  // False when `key`, 3 digits and a printable suffix, was met before.
  bool insert(std::string_view key);

 private:
  std::vector<bool> seen_ = std::vector<bool>(std::size_t{1000} * 256);
};
