#include "tools/price_guide.h"

#include <set>

#include "catalogue/card_record.h"
#include "shell/ascii.h"
#include "tools/card_csv.h"
#include "tools/csv.h"

bool parse_guide(std::string_view text, std::vector<GuidePrice>& prices,
                 std::vector<std::string>& errors) {
  prices.clear();
  errors.clear();
  const std::size_t first_line = skip_preamble(text);
  std::vector<CsvRecord> records;
  std::string error;
  if (!split_csv(text, first_line, records, error)) {
    errors.push_back(error);
    return false;
  }
  if (records.empty()) return true;
  if (!check_header(records[0], kGuideHeader, "", error)) {
    errors.push_back(error);
    return false;
  }
  std::set<std::string> seen;
  for (std::size_t r = 1; r < records.size(); ++r) {
    const CsvRecord& rec = records[r];
    const std::vector<std::string>& f = rec.fields;
    if (f.size() == 1 && f[0].empty()) continue;
    const std::string at = "line " + std::to_string(rec.line) + ": ";
    if (f.size() != 4) {
      errors.push_back(at + std::to_string(f.size()) + " fields where there should be 4");
      continue;
    }
    GuidePrice price{rec.line, {}, {}, {}};
    std::string number;
    if (!parse_card_number(f[0], number) || number == "000") {
      errors.push_back(at + "card_number " + quoted(f[0]) + " is not a card number from 1 to 999");
      continue;
    }
    if (f[1].size() > 1 || (f[1].size() == 1 && !is_printable_ascii(f[1][0]))) {
      errors.push_back(at + "alpha_suffix " + quoted(f[1]) + " is not one character");
      continue;
    }
    price.card_key = number + (f[1].empty() ? " " : f[1]);
    if (!parse_price(f[2], price.buy_price)) {
      errors.push_back(at + "buy_price " + quoted(f[2]) + " is not a price from 0 to 9999.99");
      continue;
    }
    if (!parse_price(f[3], price.sell_price)) {
      errors.push_back(at + "sell_price " + quoted(f[3]) + " is not a price from 0 to 9999.99");
      continue;
    }
    if (!seen.insert(price.card_key).second) {
      errors.push_back(at + "card " + key_text(price.card_key) + " is listed twice");
      continue;
    }
    prices.push_back(price);
  }
  return errors.empty();
}
