// Arbitrary key sequences into the fields of a form: the editor keeps every
// field at its width, digits fields hold only digits once the entry ends, a
// field that folds to upper case holds no small letter, and nothing but
// printable ASCII ever enters a field.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/ascii.h"
#include "shell/field_editor.h"
#include "shell/keys.h"

namespace {

int key_of(std::uint8_t a, std::uint8_t b) {
  if (a < 0xE0) return a;  // characters, printable or not
  constexpr int named[] = {key::enter, key::tab,   key::back_tab,  key::up,        key::down,
                           key::left,  key::right, key::home,      key::end,       key::backspace,
                           key::del,   key::other, key::kill_line, key::erase_word};
  return named[b % (sizeof named / sizeof named[0])];
}

bool printable(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return is_printable_ascii(c); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> values = {"000", " ", "  0", "  0", " ", std::string(4, ' ')};
  const std::vector<FieldFormat> formats = {FieldFormat::digits,     FieldFormat::characters,
                                            FieldFormat::pattern,    FieldFormat::pattern,
                                            FieldFormat::characters, FieldFormat::characters};
  std::vector<EditableField> fields;
  const std::size_t count = size > 0 ? 1 + data[0] % values.size() : values.size();
  for (std::size_t i = 0; i < count; ++i) fields.push_back({&values[i], formats[i], i == 1});
  FieldEditor editor(fields);
  bool ended = false;
  for (std::size_t i = 1; i + 1 < size && !ended; i += 2) {
    ended = editor.press(key_of(data[i], data[i + 1])) == FieldEditor::Effect::ends_entry;
    if (!editor.empty() && editor.cursor() >= values[editor.field_index()].size()) {
      std::abort();
    }
  }
  editor.finish();
  const std::size_t widths[] = {3, 1, 3, 3, 1, 4};
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i].size() != widths[i] || !printable(values[i])) std::abort();
  }
  for (char c : values[0]) {
    if (c < '0' || c > '9') std::abort();
  }
  if (values[1][0] >= 'a' && values[1][0] <= 'z') std::abort();
  return 0;
}
