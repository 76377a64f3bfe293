#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class ItemKind { text, output, update };
enum class FieldFormat { none, characters, digits, pattern };

// One item of a screen form. Lines and columns count from 1. `content` is the
// item's run of the form record: its text, or the field's current value, always
// exactly `width` characters.
struct FormItem {
  int line = 1;
  int column = 1;
  ItemKind kind = ItemKind::text;
  FieldFormat format = FieldFormat::none;
  std::string pattern;  // for FieldFormat::pattern, such as "ZZ9"
  std::string content;
  bool folds_to_upper = false;  // a lower-case letter typed into the field becomes a capital

  int width() const { return static_cast<int>(content.size()); }
};

FormItem text_item(int line, int column, std::string_view text);
FormItem output_item(int line, int column, int width);
FormItem output_pattern_item(int line, int column, std::string_view pattern);
FormItem update_item(int line, int column, int width, FieldFormat format);
FormItem update_pattern_item(int line, int column, std::string_view pattern);
// The same field, with the letters typed into it folded to capitals.
FormItem folding_to_upper(FormItem field);

// An ordered list of items; items are numbered from 0 here.
class Form {
 public:
  explicit Form(std::vector<FormItem> items) : items_(std::move(items)) {}

  const std::vector<FormItem>& items() const { return items_; }
  std::vector<FormItem>& items() { return items_; }
  std::size_t size() const { return items_.size(); }

  // Puts a value into a field, padded with spaces or cut to its width.
  void set(std::size_t item, std::string_view value);
  const std::string& content(std::size_t item) const { return items_.at(item).content; }

 private:
  std::vector<FormItem> items_;
};
