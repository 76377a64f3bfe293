#include "bench/big_set.h"

#include <fstream>
#include <sstream>

#include "catalogue/card_record.h"
#include "shell/number_pattern.h"
#include "tools/cardfile_tool.h"

bool write_big_set(const std::filesystem::path& card_file, int cards) {
  static const char* kLast[] = {"Elliott", "Blackwell", "Kiner",   "Mize",   "Feller",
                                "Berra",   "Reiser",    "Rizzuto", "Cooper", "Rosar"};
  const std::filesystem::path input = card_file.string() + ".input";
  {
    std::ofstream out(input, std::ios::binary);
    int written = 0;
    for (int number = 1; number <= 999 && written < cards; ++number) {
      for (int s = 0; s <= 26 && written < cards; ++s, ++written) {
        CardRecord r;
        r.set_card_number(to_digits(static_cast<std::uint64_t>(number), 3));
        r.set_alpha_suffix(s == 0 ? " " : std::string(1, static_cast<char>('A' + s - 1)));
        r.set(card_layout::first_name, "Player");
        r.set(card_layout::last_name, kLast[(number * 7 + s) % 10]);
        r.set(card_layout::special_code_1, written % 9 == 0 ? "RC" : "");
        r.set_buy_price(to_digits(static_cast<std::uint64_t>(100 + written % 5000), 6));
        r.set_sell_price(to_digits(static_cast<std::uint64_t>(150 + written % 7000), 6));
        r.set_inventory(to_digits(static_cast<std::uint64_t>(written % 4), 3));
        r.set_required(to_digits(static_cast<std::uint64_t>(written % 6), 3));
        out << r.bytes() << "\n";
      }
    }
  }
  std::filesystem::remove(card_file);
  std::ostringstream out;
  std::ostringstream err;
  const int status = cardfile_tool({"load", card_file.string(), input.string()}, out, err);
  std::filesystem::remove(input);
  return status == 0;
}
