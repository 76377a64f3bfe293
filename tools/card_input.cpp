#include "tools/card_input.h"

#include <set>

#include "tools/card_csv.h"
#include "tools/csv.h"

namespace {

std::string where(std::size_t line, std::string_view field) {
  return "line " + std::to_string(line) + ", field " + std::string(field) + ": ";
}

// The checks that every card passes, whichever format it came in: the rule
// of a sound record, then no card 000 and no key twice.
bool check_card(const CardRecord& card, std::size_t line, std::set<std::string>& keys,
                std::string& error) {
  const RecordFault fault = record_fault(card.bytes(), true);
  if (fault == RecordFault::not_printable) {
    error = "line " + std::to_string(line) + ": a character outside printable ASCII";
    return false;
  }
  struct DigitField {
    const char* name;
    FieldSpan span;
  };
  static constexpr DigitField kDigitFields[] = {{"card_number", card_layout::card_number},
                                                {"buy_price", card_layout::buy_price},
                                                {"sell_price", card_layout::sell_price},
                                                {"inventory", card_layout::inventory},
                                                {"required", card_layout::required}};
  for (const DigitField& f : kDigitFields) {
    if (fault == RecordFault::not_digits && !all_digits(card.field(f.span))) {
      error = where(line, f.name) + quoted(card.field(f.span)) + " is not digits";
      return false;
    }
  }
  if (card.card_number() == "000") {
    error = where(line, "card_number") + "000 is not a card";
    return false;
  }
  if (!keys.insert(std::string(card.card_key())).second) {
    error = where(line, "card_number") + "card " + key_text(card.card_key()) + " is there already";
    return false;
  }
  return true;
}

bool parse_csv_cards(std::string_view text, std::size_t first_line, std::vector<CardRecord>& cards,
                     std::string& error) {
  std::vector<CsvRecord> records;
  if (!split_csv(text, first_line, records, error)) return false;
  if (records.empty()) return true;
  if (!check_header(records.front(), kCsvHeader, "spare", error)) return false;
  const std::vector<std::string>& header = records.front().fields;
  const bool with_spare = header.size() == 11 && header.back() == "spare";
  std::set<std::string> keys;
  for (std::size_t r = 1; r < records.size(); ++r) {
    const CsvRecord& rec = records[r];
    if (rec.fields.size() == 1 && rec.fields[0].empty()) continue;  // a blank line
    const std::size_t want = with_spare ? 11 : 10;
    if (rec.fields.size() != want) {
      error = "line " + std::to_string(rec.line) + ": " + std::to_string(rec.fields.size()) +
              " fields where there should be " + std::to_string(want);
      return false;
    }
    const std::vector<std::string>& f = rec.fields;
    CardRecord card;
    std::string digits;
    if (!parse_card_number(f[0], digits)) {
      error = where(rec.line, "card_number") + quoted(f[0]) + " is not 1 to 3 digits";
      return false;
    }
    card.set_card_number(digits);
    struct TextField {
      const char* name;
      std::size_t index;
      FieldSpan span;
    };
    static constexpr TextField kTexts[] = {{"alpha_suffix", 1, card_layout::alpha_suffix},
                                           {"first_name", 2, card_layout::first_name},
                                           {"last_name", 3, card_layout::last_name},
                                           {"special_code_1", 4, card_layout::special_code_1},
                                           {"special_code_2", 5, card_layout::special_code_2},
                                           {"spare", 10, card_layout::spare}};
    for (const TextField& t : kTexts) {
      if (t.index >= f.size()) continue;
      if (f[t.index].size() > t.span.width) {
        error = where(rec.line, t.name) + quoted(f[t.index]) + " is longer than " +
                std::to_string(t.span.width) + " characters";
        return false;
      }
      card.set(t.span, f[t.index]);
    }
    struct PriceField {
      const char* name;
      std::size_t index;
      FieldSpan span;
    };
    static constexpr PriceField kPrices[] = {{"buy_price", 6, card_layout::buy_price},
                                             {"sell_price", 7, card_layout::sell_price}};
    for (const PriceField& p : kPrices) {
      if (!parse_price(f[p.index], digits)) {
        error = where(rec.line, p.name) + quoted(f[p.index]) + " is not a price from 0 to 9999.99";
        return false;
      }
      card.set(p.span, digits);
    }
    static constexpr PriceField kCounts[] = {{"inventory", 8, card_layout::inventory},
                                             {"required", 9, card_layout::required}};
    for (const PriceField& c : kCounts) {
      if (!parse_whole(f[c.index], c.span.width, digits)) {
        error = where(rec.line, c.name) + quoted(f[c.index]) + " is not a count from 0 to 999";
        return false;
      }
      card.set(c.span, digits);
    }
    if (!check_card(card, rec.line, keys, error)) return false;
    cards.push_back(card);
  }
  return true;
}

bool parse_fixed_cards(std::string_view text, std::size_t first_line,
                       std::vector<CardRecord>& cards, std::string& error) {
  std::set<std::string> keys;
  std::size_t line = first_line;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view record = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!record.empty() && record.back() == '\r') record.remove_suffix(1);
    if (record.empty() && text.find_first_not_of("\r\n") == std::string_view::npos) break;
    if (record.size() != CardRecord::kSize) {
      error = "line " + std::to_string(line) + ": " + std::to_string(record.size()) +
              " characters where a record has 100";
      return false;
    }
    const CardRecord card = CardRecord::from_bytes(record);
    if (!check_card(card, line, keys, error)) return false;
    cards.push_back(card);
    ++line;
  }
  return true;
}

}  // namespace

bool parse_cards(std::string_view input, std::vector<CardRecord>& cards, std::string& error) {
  cards.clear();
  const std::size_t line = skip_preamble(input);
  // A record line is 100 characters and begins with its card number; a line
  // of another length that begins otherwise and has separators is a header.
  std::string_view first = input.substr(0, input.find('\n'));
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  const bool csv = first.size() != CardRecord::kSize && !first.empty() &&
                   (first[0] < '0' || first[0] > '9') &&
                   first.find_first_of(",;\t") != std::string_view::npos;
  const bool ok = csv ? parse_csv_cards(input, line, cards, error)
                      : parse_fixed_cards(input, line, cards, error);
  if (!ok) cards.clear();
  return ok;
}
