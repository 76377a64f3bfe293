/*
 * Builds the items of a screen form and writes values into its fields. A builder gives a field one
 * space for each position, or for each character of its pattern, and the length of that content is
 * the field's width from then on. Form::set keeps to it, so a value of another length never
 * changes the layout.
 */
#include "shell/form.h"

FormItem text_item(int line, int column, std::string_view text) {
  return FormItem{line, column, ItemKind::text, FieldFormat::none, {}, std::string(text)};
}

FormItem output_item(int line, int column, int width) {
  return FormItem{line,
                  column,
                  ItemKind::output,
                  FieldFormat::characters,
                  {},
                  std::string(static_cast<std::size_t>(width), ' ')};
}

FormItem output_pattern_item(int line, int column, std::string_view pattern) {
  return FormItem{line,
                  column,
                  ItemKind::output,
                  FieldFormat::pattern,
                  std::string(pattern),
                  std::string(pattern.size(), ' ')};
}

FormItem update_item(int line, int column, int width, FieldFormat format) {
  return FormItem{line,   column, ItemKind::update,
                  format, {},     std::string(static_cast<std::size_t>(width), ' ')};
}

FormItem update_pattern_item(int line, int column, std::string_view pattern) {
  return FormItem{line,
                  column,
                  ItemKind::update,
                  FieldFormat::pattern,
                  std::string(pattern),
                  std::string(pattern.size(), ' ')};
}

// The item is taken by value, so a caller's own item keeps its flag and only the returned copy
// folds.
FormItem folding_to_upper(FormItem field) {
  field.folds_to_upper = true;
  return field;
}

void Form::set(std::size_t item, std::string_view value) {
  std::string& content = items_.at(item).content;
  // Read before the assignment, which replaces the length. In a field of 3, "7" becomes "7  " and
  // "1234" becomes "123".
  const std::size_t width = content.size();
  content.assign(value.substr(0, width));
  content.resize(width, ' ');
}
