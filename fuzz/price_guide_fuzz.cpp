// An arbitrary price guide: either refused with a reason for every bad row, or
// prices that are all sound, each for a card listed once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "catalogue/card_record.h"
#include "tools/price_guide.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<GuidePrice> prices;
  std::vector<std::string> errors;
  const bool taken = parse_guide(text, prices, errors);
  if (taken != errors.empty()) std::abort();
  for (const std::string& e : errors) {
    if (e.empty()) std::abort();
  }
  std::set<std::string> keys;
  for (const GuidePrice& p : prices) {
    const std::string_view key = p.card_key;
    if (!all_digits(key.substr(0, 3)) || key.substr(0, 3) == "000" || !all_printable(key))
      std::abort();
    if (!all_digits(p.buy_price) || !all_digits(p.sell_price)) std::abort();
    if (!keys.insert(std::string(key)).second) std::abort();
  }
  return 0;
}
