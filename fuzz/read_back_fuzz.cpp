// Edited pattern fields read back as numbers: a 3-position count field never
// gives more than 999, and a count shown by ZZ9 reads back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/number_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string field(reinterpret_cast<const char*>(data), size);
  const std::uint64_t value = read_back_number(field.substr(0, 3));
  if (value > 999) std::abort();
  const std::string stored = to_digits(value, 3);
  if (read_back_number(edit_number(stored, "ZZ9")) != value) std::abort();
  // A price shown by its pattern reads back as its integer part.
  const std::string price = to_digits(read_back_number(field), 6);
  if (read_back_number(edit_number(price, "ZZZZ.99")) != read_back_number(price.substr(0, 4))) {
    std::abort();
  }
  return 0;
}
