/*
 * Reads a price guide from CSV into prices keyed by card, gathering one error for each bad row
 * instead of stopping at the first. Lines pass from InputLines through CsvReader to guide_price,
 * and read_guide then refuses repeated cards. A fault of the CSV itself outranks the rows' errors,
 * and a failed read outranks both.
 */
#include "tools/price_guide.h"

#include "catalogue/card_record.h"
#include "shell/ascii.h"
#include "tools/card_csv.h"
#include "tools/card_input.h"
#include "tools/csv.h"
#include "tools/input_file.h"

namespace {

// The price of one row, or false with what is wrong with it.
bool guide_price(const CsvRecord& rec, GuidePrice& price, std::string& error) {
  const std::vector<std::string>& f = rec.fields;
  const std::string at = "line " + std::to_string(rec.line) + ": ";
  // Checked first, since the fields f[0] to f[3] are indexed below.
  if (rec.count != 4) {
    error = at + std::to_string(rec.count) + " fields where there should be 4";
    return false;
  }
  std::string number;
  if (!parse_card_number(f[0], number) || number == "000") {
    error = at + "card_number " + ::quoted(f[0]) + " is not a card number from 1 to 999";
    return false;
  }
  if (f[1].size() > 1 || (f[1].size() == 1 && !is_printable_ascii(f[1][0]))) {
    error = at + "alpha_suffix " + ::quoted(f[1]) + " is not one character";
    return false;
  }
  price.line = rec.line;
  // The key always has four characters, a space standing for no suffix: a row "3,," gives "003 "
  // and "3,A," gives "003A".
  price.card_key = number + (f[1].empty() ? ' ' : folded_suffix(f[1][0]));
  std::string digits;
  // The digits are hundredths padded to six: 210.5 becomes "021050". They are copied into `price`
  // before the second parse reuses the string.
  if (!parse_price(f[2], digits)) {
    error = at + "buy_price " + ::quoted(f[2]) + " is not a price from 0 to 9999.99";
    return false;
  }
  price.buy_price = digits;
  if (!parse_price(f[3], digits)) {
    error = at + "sell_price " + ::quoted(f[3]) + " is not a price from 0 to 9999.99";
    return false;
  }
  price.sell_price = digits;
  return true;
}

}  // namespace

bool read_guide(InputLines& lines, std::vector<GuidePrice>& prices,
                std::vector<std::string>& errors) {
  prices.clear();
  errors.clear();
  std::string_view first;
  // An input without a data line gives no prices, no errors and a true result, so a caller that
  // needs prices must test for none.
  if (first_data_line(lines, first)) {
    CsvReader reader(lines, &first);
    CsvRecord rec;
    std::string error;
    if (reader.next(rec)) {
      const bool header = check_header(rec, kGuideHeader, "", error);
      if (!header) errors.push_back(error);
      CardKeySet seen;
      while (reader.next(rec)) {
        if (!header) continue;  // only read through, for a quote that is never closed
        if (rec.count == 1 && rec.fields[0].empty()) continue;
        GuidePrice price{};
        if (!guide_price(rec, price, error)) {
          errors.push_back(error);
        } else if (!seen.insert(price.card_key)) {
          // The first row of a repeated card stays in `prices`, so these may be filled even when
          // the result is false.
          errors.push_back("line " + std::to_string(rec.line) + ": card " +
                           key_text(price.card_key) + " is listed twice");
        } else {
          prices.push_back(price);
        }
      }
    }
    // Stands outside the header's branch because the quote left open may be in the header itself.
    if (!reader.error().empty()) {
      prices.clear();
      errors.assign(1, reader.error());
    }
  }
  // Swapping with empty vectors also frees their memory, which clear() would keep.
  if (!lines.error().empty()) {
    std::vector<GuidePrice>().swap(prices);
    std::vector<std::string>().swap(errors);
  }
  // The read error is tested too, as `errors` was just emptied for it and would look like success.
  return errors.empty() && lines.error().empty();
}

bool parse_guide(std::string_view text, std::vector<GuidePrice>& prices,
                 std::vector<std::string>& errors) {
  InputLines lines(text);
  return read_guide(lines, prices, errors);
}

bool read_command_guide(const std::string& name, const std::string& what,
                        std::vector<GuidePrice>& prices, std::vector<std::string>& errors,
                        std::ostream& err) {
  const InputLimits limits;
  InputLines lines(name, limits);
  // The result is dropped on purpose: bad rows stay in `errors` for the caller to report, and only
  // a failed read is false here.
  read_guide(lines, prices, errors);
  if (lines.error().empty()) return true;
  err << what << "cannot read " << input_name(name) << ": " << lines.error()
      << "; nothing changed\n";
  return false;
}
