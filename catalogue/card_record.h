#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Where a field lies in the 100-byte card record.
struct FieldSpan {
  std::size_t offset;
  std::size_t width;
};

// The layout of the card record, written down once. Numbers are digit
// characters with leading zeros; prices are hundredths with no stored point;
// texts are left-aligned and padded with spaces.
namespace card_layout {
inline constexpr FieldSpan card_number{0, 3};
inline constexpr FieldSpan alpha_suffix{3, 1};
inline constexpr FieldSpan first_name{4, 11};
inline constexpr FieldSpan last_name{15, 20};
inline constexpr FieldSpan special_code_1{35, 4};
inline constexpr FieldSpan special_code_2{39, 4};
inline constexpr FieldSpan buy_price{43, 6};
inline constexpr FieldSpan sell_price{49, 6};
inline constexpr FieldSpan inventory{55, 3};
inline constexpr FieldSpan required{58, 3};
inline constexpr FieldSpan spare{61, 39};
// The primary key: card number then alpha suffix.
inline constexpr FieldSpan card_key{0, 4};
}  // namespace card_layout

class CardRecord {
 public:
  static constexpr std::size_t kSize = 100;

  CardRecord() { bytes_.fill(' '); }
  // The first 100 bytes of `bytes`; a shorter text is padded with spaces.
  static CardRecord from_bytes(std::string_view bytes);

  std::string_view field(FieldSpan span) const {
    return std::string_view(bytes_.data() + span.offset, span.width);
  }
  // Copies a value into a field, padded with spaces or cut to its width.
  void set(FieldSpan span, std::string_view value);

  std::string_view card_key() const { return field(card_layout::card_key); }
  std::string_view card_number() const { return field(card_layout::card_number); }
  std::string_view alpha_suffix() const { return field(card_layout::alpha_suffix); }
  std::string_view first_name() const { return field(card_layout::first_name); }
  std::string_view last_name() const { return field(card_layout::last_name); }
  std::string_view special_code_1() const { return field(card_layout::special_code_1); }
  std::string_view special_code_2() const { return field(card_layout::special_code_2); }
  std::string_view buy_price() const { return field(card_layout::buy_price); }
  std::string_view sell_price() const { return field(card_layout::sell_price); }
  std::string_view inventory() const { return field(card_layout::inventory); }
  std::string_view required() const { return field(card_layout::required); }
  std::string_view spare() const { return field(card_layout::spare); }

  void set_card_number(std::string_view v) { set(card_layout::card_number, v); }
  void set_alpha_suffix(std::string_view v) { set(card_layout::alpha_suffix, v); }
  void set_buy_price(std::string_view v) { set(card_layout::buy_price, v); }
  void set_sell_price(std::string_view v) { set(card_layout::sell_price, v); }
  void set_inventory(std::string_view v) { set(card_layout::inventory, v); }
  void set_required(std::string_view v) { set(card_layout::required, v); }

  std::string_view bytes() const { return std::string_view(bytes_.data(), kSize); }
  char* data() { return bytes_.data(); }

  friend bool operator==(const CardRecord&, const CardRecord&) = default;

 private:
  std::array<char, kSize> bytes_;
};

// True when every character of the text is a digit from 0 to 9.
bool all_digits(std::string_view text);

// True when every character is printable ASCII, a space to a tilde.
bool all_printable(std::string_view text);

// The value of a field of digit characters, such as a count or a price in
// hundredths: "012" is 12.
inline std::uint64_t digits_value(std::string_view digits) {
  std::uint64_t value = 0;
  for (const char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value;
}

// A card's suffix as every reader of a card number takes it: a lower-case
// letter is its capital, as the lookup's suffix field folds it ("12a" is card
// 012A); any other character is itself.
inline char folded_suffix(char suffix) {
  return suffix >= 'a' && suffix <= 'z' ? static_cast<char>(suffix - 'a' + 'A') : suffix;
}

// True when a record's suffix is a lower-case letter. The record is sound, and
// read as stored, but no lookup finds it, since the lookup folds what is typed
// to a capital; check names it, and a load of it makes it the capital.
inline bool has_lower_case_suffix(const CardRecord& card) {
  const char suffix = card.alpha_suffix()[0];
  return folded_suffix(suffix) != suffix;
}

// What makes a stored record unsound, if anything. One rule holds wherever a
// record is read, by a program or by a command: stored as bytes, exactly 100
// of them; the card number, prices and counts all digits; every other byte
// printable ASCII. A sound record can be shown, printed, dumped and loaded back.
// A record that the card file keeps under another key than its own first 4
// bytes (`wrong_key`) is as unsound: a lookup by its key would miss it, and a
// lookup by the other key would give another card. The store says so, since
// only it knows the key a record is kept under.
enum class RecordFault { none, not_bytes, wrong_length, not_digits, not_printable, wrong_key };
RecordFault record_fault(std::string_view bytes, bool stored_as_bytes);

// The fault in words, for the messages of the tool: "stored as text, not as
// bytes". `size` is the record's length as stored, which `bytes` may hold
// only the start of. `key` and `key_type` are the key the record is kept
// under and how SQLite holds it, for `wrong_key`, which a message names the
// record by.
std::string record_fault_text(RecordFault fault, std::string_view bytes, std::size_t size,
                              std::string_view type, std::string_view key = {},
                              std::string_view key_type = "blob");

// A record's card key as messages and printouts show it: its first 4 bytes in
// quotes, with any byte that is not printable written as \xNN.
std::string shown_key(std::string_view bytes);
// The whole of a text in quotes, written as shown_key writes a key.
std::string shown_text(std::string_view text);
