/*
 * Edits fixed-width strings in place, one key at a time. The strings belong to the caller and must
 * outlive the editor. Each erase is followed by a padding space, so lengths hold while keys are
 * applied. Enter only reports the end; the digits are aligned when the caller then calls finish.
 */
#include "shell/field_editor.h"

#include <algorithm>
#include <utility>

#include "shell/keys.h"

FieldEditor::FieldEditor(std::vector<EditableField> fields) : fields_(std::move(fields)) {}

void FieldEditor::enter_field(std::size_t index) {
  current_ = index;
  cursor_ = 0;
  fresh_ = true;
}

FieldEditor::Effect FieldEditor::press(int k, KeyTime arrived) {
  if (k == key::enter) return Effect::ends_entry;
  if (fields_.empty()) return Effect::applied;
  // Read before the flag is cleared, which limits the exemption to the very next key, even a
  // refused one.
  const bool tab_taken = advanced_ && arrived - advanced_at_ <= kTabTaken;
  advanced_ = false;
  const std::size_t width = text().size();
  switch (k) {
    case key::tab:
    case key::down:
      if (tab_taken) return Effect::applied;
      if (current_ + 1 < fields_.size()) enter_field(current_ + 1);
      return Effect::applied;
    case key::back_tab:
    case key::up:
      if (current_ > 0) enter_field(current_ - 1);
      return Effect::applied;
    case key::left:
      if (cursor_ > 0) --cursor_;
      fresh_ = false;
      return Effect::applied;
    case key::right:
      if (cursor_ < text_end()) ++cursor_;
      fresh_ = false;
      return Effect::applied;
    case key::home:
      cursor_ = 0;
      fresh_ = false;
      return Effect::applied;
    case key::end:
      cursor_ = text_end();
      fresh_ = false;
      return Effect::applied;
    case key::backspace:
      fresh_ = false;
      if (width == 0) return Effect::applied;
      // With "123" and the cursor on 3, the first Backspace gives "12 " and leaves the cursor
      // there; the second finds a space, steps back and gives "1  ".
      if (cursor_ + 1 == width && text().back() != ' ') {
        text().back() = ' ';  // the cursor of a full field stands for the place after it
        return Effect::applied;
      }
      if (cursor_ == 0) return Effect::applied;
      --cursor_;
      text().erase(cursor_, 1);
      text().push_back(' ');
      return Effect::applied;
    case key::del:
      fresh_ = false;
      if (width == 0) return Effect::applied;
      text().erase(cursor_, 1);
      text().push_back(' ');
      return Effect::applied;
    default:
      break;
  }
  if (!is_printable_ascii(k) || width == 0) return Effect::applied;
  char c = static_cast<char>(k);
  if (fields_[current_].folds_to_upper && c >= 'a' && c <= 'z')
    c = static_cast<char>(c - 'a' + 'A');
  // Refusing before type leaves fresh_ set, so the next digit still replaces the whole value.
  if (fields_[current_].format == FieldFormat::digits && (c < '0' || c > '9')) {
    return Effect::refused;
  }
  if (type(c)) advanced_at_ = arrived;
  return Effect::applied;
}

std::size_t FieldEditor::text_end() const {
  const std::string& t = *fields_[current_].content;
  if (t.empty()) return 0;
  const std::size_t last = t.find_last_not_of(' ');
  const std::size_t end = last == std::string::npos ? 0 : last + 1;
  // Capped at the last position so that type writes inside the string: "ab " gives 2, and so does
  // "abc".
  return std::min(end, t.size() - 1);
}

bool FieldEditor::type(char c) {
  std::string& t = text();
  if (fresh_) {
    t.assign(t.size(), ' ');
    cursor_ = 0;
    fresh_ = false;
  }
  t[cursor_] = c;
  if (cursor_ + 1 < t.size()) {
    ++cursor_;
  } else if (current_ + 1 < fields_.size()) {
    enter_field(current_ + 1);
    advanced_ = true;
  }
  return advanced_;
}

std::string align_digits(const std::string& content) {
  std::string digits;
  for (char c : content) {
    if (c >= '0' && c <= '9') digits += c;
  }
  // "12 " becomes "012", and a blank field becomes all zeros.
  return std::string(content.size() - digits.size(), '0') + digits;
}

void FieldEditor::finish() {
  for (EditableField& f : fields_) {
    if (f.format == FieldFormat::digits) *f.content = align_digits(*f.content);
  }
}
