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

bool FieldEditor::press(int k) {
  if (k == key::enter) return true;
  if (fields_.empty()) return false;
  const std::size_t count = fields_.size();
  const std::size_t width = text().size();
  switch (k) {
    case key::tab:
    case key::down:
      enter_field((current_ + 1) % count);
      return false;
    case key::back_tab:
    case key::up:
      enter_field((current_ + count - 1) % count);
      return false;
    case key::left:
      if (cursor_ > 0) --cursor_;
      fresh_ = false;
      return false;
    case key::right:
      if (cursor_ + 1 < width) ++cursor_;
      fresh_ = false;
      return false;
    case key::home:
      cursor_ = 0;
      fresh_ = false;
      return false;
    case key::end: {
      std::size_t used = text().find_last_not_of(' ');
      used = used == std::string::npos ? 0 : used + 1;
      cursor_ = width == 0 ? 0 : std::min(used, width - 1);
      fresh_ = false;
      return false;
    }
    case key::backspace:
      fresh_ = false;
      if (cursor_ == 0 || width == 0) return false;
      --cursor_;
      text().erase(cursor_, 1);
      text().push_back(' ');
      return false;
    case key::del:
      fresh_ = false;
      if (width == 0) return false;
      text().erase(cursor_, 1);
      text().push_back(' ');
      return false;
    default:
      break;
  }
  if (!key::is_printable(k) || width == 0) return false;
  const char c = static_cast<char>(k);
  if (fields_[current_].format == FieldFormat::digits && (c < '0' || c > '9')) return false;
  type(c);
  return false;
}

void FieldEditor::type(char c) {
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
  }
}

std::string align_digits(const std::string& content) {
  std::string digits;
  for (char c : content) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return std::string(content.size() - digits.size(), '0') + digits;
}

void FieldEditor::finish() {
  for (EditableField& f : fields_) {
    if (f.format == FieldFormat::digits) *f.content = align_digits(*f.content);
  }
}
