// Arbitrary load input: either refused with a reason, or cards that are all
// sound, and whose CSV dump loads back to the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "tools/card_csv.h"
#include "tools/card_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<CardRecord> cards;
  std::string error;
  if (!parse_cards(input, cards, error)) {
    if (error.empty() || !cards.empty()) std::abort();
    return 0;
  }
  std::set<std::string> keys;
  std::string csv = std::string(kCsvHeader) + ",spare\n";
  for (const CardRecord& c : cards) {
    if (record_fault(c.bytes(), true) != RecordFault::none || c.card_number() == "000")
      std::abort();
    if (!keys.insert(std::string(c.card_key())).second) std::abort();
    csv += card_to_csv(c) + "\r\n";
  }
  std::vector<CardRecord> again;
  if (!parse_cards(csv, again, error) || again != cards) std::abort();
  return 0;
}
