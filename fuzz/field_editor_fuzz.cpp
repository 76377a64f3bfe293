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

#include "fuzz/form_fields.h"

namespace {

int key_of(std::uint8_t a, std::uint8_t b) {
  if (a < 0xE0) return a;  // characters, printable or not
  return fuzz_form::kNamedKeys[b % std::size(fuzz_form::kNamedKeys)];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_form::Form form;
  std::vector<std::string>& values = form.values;
  const std::vector<FieldFormat>& formats = form.formats;
  std::vector<EditableField> fields;
  const std::size_t count = size > 0 ? 1 + data[0] % values.size() : values.size();
  for (std::size_t i = 0; i < count; ++i) fields.push_back({&values[i], formats[i], i == 1});
  FieldEditor editor(fields);
  bool ended = false;
  for (std::size_t i = 1; i + 1 < size && !ended; i += 2) {
    // The keys arrive a second apart, so a Tab after a full field is now taken
    // by that field and now not.
    const FieldEditor::KeyTime arrived{std::chrono::milliseconds(1000 * i / 2)};
    ended = editor.press(key_of(data[i], data[i + 1]), arrived) == FieldEditor::Effect::ends_entry;
    if (!editor.empty() && editor.cursor() >= values[editor.field_index()].size()) {
      std::abort();
    }
  }
  editor.finish();
  fuzz_form::check_fields(values);
  if (values[1][0] >= 'a' && values[1][0] <= 'z') std::abort();
  return 0;
}
