// The field editor, one key at a time, on the update part of the card form.
#include <benchmark/benchmark.h>

#include "shell/field_editor.h"
#include "shell/keys.h"

namespace {

void BM_FieldEditorKey(benchmark::State& state) {
  const int keys[] = {'1', '2', key::tab, '5', key::left, key::backspace, key::tab, 'Y', key::up};
  std::string inventory = "  0";
  std::string required = "  1";
  std::string answer = " ";
  FieldEditor editor({{&inventory, FieldFormat::pattern},
                      {&required, FieldFormat::pattern},
                      {&answer, FieldFormat::characters}});
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        editor.press(keys[i++ % (sizeof keys / sizeof keys[0])], FieldEditor::KeyTime{}));
  }
}
BENCHMARK(BM_FieldEditorKey);

}  // namespace
