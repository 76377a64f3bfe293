#pragma once

// What the fuzzers of the field editor share: the fields of a small form, the
// named keys, and what every field must hold once an entry ends.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/ascii.h"
#include "shell/field_editor.h"
#include "shell/keys.h"

namespace fuzz_form {

// The keys that are not characters.
inline constexpr int kNamedKeys[] = {
    key::enter, key::tab, key::back_tab,  key::up,  key::down,  key::left,      key::right,
    key::home,  key::end, key::backspace, key::del, key::other, key::kill_line, key::erase_word};

// Six fields of every format, at their initial values: a card number, a
// suffix, two patterns, a one-letter answer and a text.
struct Form {
  std::vector<std::string> values = {"000", " ", "  0", "  0", " ", std::string(4, ' ')};
  std::vector<FieldFormat> formats = {FieldFormat::digits,     FieldFormat::characters,
                                      FieldFormat::pattern,    FieldFormat::pattern,
                                      FieldFormat::characters, FieldFormat::characters};
};

// After an entry: every field at its width and of printable ASCII, and the
// digits field all digits; anything else ends the run.
inline void check_fields(const std::vector<std::string>& values) {
  const std::size_t widths[] = {3, 1, 3, 3, 1, 4};
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i].size() != widths[i] ||
        !std::all_of(values[i].begin(), values[i].end(),
                     [](char c) { return is_printable_ascii(c); })) {
      std::abort();
    }
  }
  for (char c : values[0]) {
    if (c < '0' || c > '9') std::abort();
  }
}

}  // namespace fuzz_form
