#include "tools/card_input.h"

#include <algorithm>

#include "shell/ascii.h"
#include "tools/card_csv.h"
#include "tools/csv.h"
#include "tools/input_file.h"

namespace {

std::string where(std::size_t line, std::string_view field) {
  return "line " + std::to_string(line) + ", field " + std::string(field) + ": ";
}

// The fields of the card record by their names in the CSV header, and
// whether each holds digits.
struct NamedField {
  const char* name;
  FieldSpan span;
  bool digits;
};
constexpr NamedField kFields[] = {{"card_number", card_layout::card_number, true},
                                  {"alpha_suffix", card_layout::alpha_suffix, false},
                                  {"first_name", card_layout::first_name, false},
                                  {"last_name", card_layout::last_name, false},
                                  {"special_code_1", card_layout::special_code_1, false},
                                  {"special_code_2", card_layout::special_code_2, false},
                                  {"buy_price", card_layout::buy_price, true},
                                  {"sell_price", card_layout::sell_price, true},
                                  {"inventory", card_layout::inventory, true},
                                  {"required", card_layout::required, true},
                                  {"spare", card_layout::spare, false}};

// A lower-case suffix becomes its capital, as the lookup reads it: stored in
// lower case, no lookup would ever find the card.
void fold_suffix(CardRecord& card) {
  card.set_alpha_suffix(std::string(1, folded_suffix(card.alpha_suffix()[0])));
}

// The checks that every card passes, whichever format it came in: the rule
// of a sound record, then no card 000 and no key twice.
bool check_card(const CardRecord& card, std::size_t line, CardKeySet& keys, std::string& error) {
  const RecordFault fault = record_fault(card.bytes(), true);
  for (const NamedField& f : kFields) {
    const std::string_view text = card.field(f.span);
    if (fault == RecordFault::not_digits && f.digits && !all_digits(text)) {
      error = where(line, f.name) + quoted(text) + " is not digits";
      return false;
    }
    if (fault == RecordFault::not_printable && !std::all_of(text.begin(), text.end(), [](char c) {
          return is_printable_ascii(static_cast<unsigned char>(c));
        })) {
      std::string_view shown = text;
      shown.remove_suffix(shown.size() - (shown.find_last_not_of(' ') + 1));
      error = where(line, f.name) + quoted(shown) + " holds a character outside printable ASCII";
      return false;
    }
  }
  if (card.card_number() == "000") {
    error = where(line, "card_number") + "000 is not a card";
    return false;
  }
  if (!keys.insert(card.card_key())) {
    error = where(line, "card_number") + "card " + key_text(card.card_key()) + " is there already";
    return false;
  }
  return true;
}

// The card of a CSV row of `want` fields (10, or 11 with the spare).
bool card_from_row(const CsvRecord& rec, std::size_t want, CardRecord& card, std::string& error) {
  // Checked before anything else because the fields below are taken by fixed index, up to 9 in
  // each row.
  if (rec.count != want) {
    error = "line " + std::to_string(rec.line) + ": " + std::to_string(rec.count) +
            " fields where there should be " + std::to_string(want);
    return false;
  }
  const std::vector<std::string>& f = rec.fields;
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
    // Only the spare, index 10, can be missing; a row of 10 fields leaves it as the new record has
    // it.
    if (t.index >= f.size()) continue;
    // A text that is too long is refused, not cut, so a load does not lose characters silently.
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
  // Counts need the same name, index and span as prices, so they share the struct; only the parser
  // differs.
  static constexpr PriceField kCounts[] = {{"inventory", 8, card_layout::inventory},
                                           {"required", 9, card_layout::required}};
  for (const PriceField& c : kCounts) {
    if (!parse_whole(f[c.index], c.span.width, digits)) {
      error = where(rec.line, c.name) + quoted(f[c.index]) + " is not a count from 0 to 999";
      return false;
    }
    card.set(c.span, digits);
  }
  return true;
}

// The cards of CSV whose header is `first`. After the first bad row the rest
// is only read through, for a quoted field that is never closed.
bool read_csv_cards(InputLines& lines, std::string_view first, std::vector<CardRecord>& cards,
                    std::string& error) {
  CsvReader reader(lines, &first);
  CsvRecord rec;
  std::string fault;
  if (reader.next(rec)) {
    check_header(rec, kCsvHeader, "spare", fault);
    const bool with_spare = rec.count == 11 && rec.fields.back() == "spare";
    const std::size_t want = with_spare ? 11 : 10;
    CardKeySet keys;
    while (reader.next(rec)) {
      if (!fault.empty()) continue;
      if (rec.count == 1 && rec.fields[0].empty()) continue;  // a blank line
      CardRecord card;
      if (!card_from_row(rec, want, card, fault)) continue;
      fold_suffix(card);
      if (check_card(card, rec.line, keys, fault)) cards.push_back(card);
    }
  }
  if (!reader.error().empty()) fault = reader.error();
  error = fault;
  return fault.empty();
}

// Fixed records, one a line, the first of them `first` (when there is one).
// Blank lines may end the input: an empty line, and after it only lines of
// CRs.
bool read_fixed_cards(InputLines& lines, const std::string_view* first,
                      std::vector<CardRecord>& cards, std::string& error) {
  CardKeySet keys;
  std::string fault;
  std::size_t blank = 0;  // the line of an empty record, that only blank lines may follow
  std::string_view line = first != nullptr ? *first : std::string_view();
  for (bool more = first != nullptr; more; more = lines.next(line)) {
    if (!fault.empty()) continue;
    if (blank != 0) {
      if (line.find_first_not_of('\r') != std::string_view::npos) {
        fault = "line " + std::to_string(blank) + ": 0 characters where a record has 100";
      }
      continue;
    }
    std::string_view record = line;
    if (record.ends_with('\r')) record.remove_suffix(1);
    if (record.empty()) {
      blank = lines.number();
      continue;
    }
    if (record.size() != CardRecord::kSize) {
      fault = "line " + std::to_string(lines.number()) + ": " + std::to_string(record.size()) +
              " characters where a record has 100";
      continue;
    }
    CardRecord card = CardRecord::from_bytes(record);
    fold_suffix(card);
    if (check_card(card, lines.number(), keys, fault)) cards.push_back(card);
  }
  error = fault;
  return fault.empty();
}

}  // namespace

bool CardKeySet::insert(std::string_view key) {
  // Each card number has 256 places, one for each suffix byte: "001A" is at 1 * 256 + 65 = 321,
  // and the last place is 255,999. The first three characters must be digits, as nothing here
  // checks the range. The cast keeps a suffix byte above 127 from turning negative.
  const std::size_t at =
      (static_cast<std::size_t>(key[0] - '0') * 100 + static_cast<std::size_t>(key[1] - '0') * 10 +
       static_cast<std::size_t>(key[2] - '0')) *
          256 +
      static_cast<unsigned char>(key[3]);
  if (seen_[at]) return false;
  seen_[at] = true;
  return true;
}

bool read_cards(InputLines& lines, std::vector<CardRecord>& cards, std::string& error) {
  cards.clear();
  std::string_view first;
  const bool any = first_data_line(lines, first);
  // A record line is 100 characters and begins with its card number; a line
  // of another length that begins otherwise and has separators is a header.
  std::string_view shown = first;
  // The CR must go before the length is compared, or a fixed record with a CRLF ending would
  // measure 101.
  if (shown.ends_with('\r')) shown.remove_suffix(1);
  // Semicolons and tabs count too, so a header with the wrong separator is judged as a header and
  // not as a record of the wrong length.
  const bool csv = shown.size() != CardRecord::kSize && !shown.empty() &&
                   (shown[0] < '0' || shown[0] > '9') &&
                   shown.find_first_of(",;\t") != std::string_view::npos;
  const bool ok = csv ? read_csv_cards(lines, first, cards, error)
                      : read_fixed_cards(lines, any ? &first : nullptr, cards, error);
  // The input can fail after lines that were all good, so its error is asked for as well, and
  // cards read up to then are dropped.
  if (!ok || !lines.error().empty()) cards.clear();
  return ok && lines.error().empty();
}

bool parse_cards(std::string_view input, std::vector<CardRecord>& cards, std::string& error) {
  InputLines lines(input);
  return read_cards(lines, cards, error);
}

bool read_command_cards(const std::string& name, const std::string& what,
                        std::vector<CardRecord>& cards, std::ostream& err) {
  const InputLimits limits;
  InputLines lines(name, limits);
  cards.reserve(kMostCards);  // as it is taken, not all at once
  std::string error;
  if (read_cards(lines, cards, error)) return true;
  // Swapping with an empty vector gives the reserved memory back, which clear() would keep.
  std::vector<CardRecord>().swap(cards);
  // A failure to read the input is reported ahead of a bad line, since the bad line may only be
  // where the input broke off.
  if (!lines.error().empty()) {
    err << what << "cannot read " << input_name(name) << ": " << lines.error()
        << "; nothing loaded\n";
  } else {
    err << what << input_name(name) << ", " << error << "; nothing loaded\n";
  }
  return false;
}
