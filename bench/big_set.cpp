/*
 * Generates a predictable card set and turns it into a card file. Records are built in card order,
 * can be reordered, and are written as lines to a temporary input beside the card file. The
 * card-file tool's own load command, run inside this process, then loads them, and its exit status
 * decides success.
 */
#include "bench/big_set.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "catalogue/card_record.h"
#include "shell/number_pattern.h"
#include "tools/cardfile_tool.h"

std::vector<std::string> big_set_records(int cards) {
  static const char* kLast[] = {"Elliott", "Blackwell", "Kiner",   "Mize",   "Feller",
                                "Berra",   "Reiser",    "Rizzuto", "Cooper", "Rosar"};
  std::vector<std::string> records;
  int written = 0;
  for (int number = 1; number <= 999 && written < cards; ++number) {
    // s = 0 is the card without a suffix and 1 to 26 are A to Z, so a number has 27 cards. Both
    // loops test the cap: 48 cards are 1 to 1Z and then 2 to 2T.
    for (int s = 0; s <= 26 && written < cards; ++s, ++written) {
      CardRecord r;
      r.set_card_number(to_digits(static_cast<std::uint64_t>(number), 3));
      r.set_alpha_suffix(s == 0 ? " " : std::string(1, static_cast<char>('A' + s - 1)));
      r.set(card_layout::first_name, "Player");
      r.set(card_layout::last_name, kLast[(number * 7 + s) % 10]);
      r.set(card_layout::special_code_1, written % 9 == 0 ? "RC" : "");
      r.set_buy_price(to_digits(static_cast<std::uint64_t>(100 + written % 5000), 6));
      r.set_sell_price(to_digits(static_cast<std::uint64_t>(150 + written % 7000), 6));
      // With cycles of 4 and 6 for the two counts, both kinds of difference occur: at written = 4
      // they are 0 and 4, at written = 7 they are 3 and 1.
      r.set_inventory(to_digits(static_cast<std::uint64_t>(written % 4), 3));
      r.set_required(to_digits(static_cast<std::uint64_t>(written % 6), 3));
      records.emplace_back(r.bytes());
    }
  }
  return records;
}

std::vector<std::string> in_load_order(std::vector<std::string> records, LoadOrder order) {
  if (order == LoadOrder::shuffled) {
    // The fixed seed gives the same order on each run with the same standard library.
    std::mt19937 random(1948);
    std::shuffle(records.begin(), records.end(), random);
  } else if (order == LoadOrder::last_name) {
    // As a spreadsheet sorts it: by last name, equal names in card order.
    std::stable_sort(
        records.begin(), records.end(), [](const std::string& a, const std::string& b) {
          return a.compare(card_layout::last_name.offset, card_layout::last_name.width, b,
                           card_layout::last_name.offset, card_layout::last_name.width) < 0;
        });
  }
  return records;
}

bool write_records(const std::filesystem::path& input, const std::vector<std::string>& records) {
  std::ofstream out(input, std::ios::binary);
  for (const std::string& r : records) out << r << "\n";
  // Flushes before judging, since a failed write may show only then; a file that did not open
  // gives false too.
  return static_cast<bool>(out.flush());
}

bool load_card_file(const std::filesystem::path& card_file,
                    const std::vector<std::string>& records) {
  const std::filesystem::path input = card_file.string() + ".input";
  if (!write_records(input, records)) return false;
  std::filesystem::remove(card_file);
  std::ostringstream out;
  std::ostringstream err;
  const int status = cardfile_tool({"load", card_file.string(), input.string()}, out, err);
  std::filesystem::remove(input);
  return status == 0;
}

bool write_big_set(const std::filesystem::path& card_file, int cards) {
  return load_card_file(card_file, big_set_records(cards));
}
