#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "shell/form.h"

// A field that an entry may change: its content (exactly its width), its
// format, and whether the letters typed into it become capitals.
struct EditableField {
  std::string* content;
  FieldFormat format;
  bool folds_to_upper = false;
};

// The editing rules of every entry on the screen, apart from any terminal:
// the screen layers feed it keys and draw what it leaves in the fields.
//
// Enter ends the entry. Tab and Down go to the next field, Back-Tab and Up to
// the previous one; none of them passes the last or the first field, so a Tab
// too many never sends the next character into a field already filled. Left,
// Right, Home and End move inside the field, but never past the end of its
// text, so what is typed stays left-aligned; Backspace and Delete remove a
// character and the rest moves left. Typing overwrites, and the first
// character typed into a field before any other key has moved or edited inside
// it replaces the whole value. A field that becomes full moves on to the next
// one, except the last field, where the cursor stays on the last character;
// Backspace there takes that character back. That move stands for the Tab the
// user would have pressed: a Tab (or Down) right behind it, as the next key and
// within kTabTaken of the key that filled the field, does not move again, so
// "value, Tab, value" reaches the same fields whatever the widths of the
// values; a later Tab moves on as any Tab does. Digits fields take only 0 to 9 and refuse other
// characters; other fields take printable ASCII, and a field that folds to upper case keeps a
// lower-case letter as its capital. Every other key changes nothing.
class FieldEditor {
 public:
  // When a key arrived from the keyboard, by the clock of the screen.
  using KeyTime = std::chrono::steady_clock::time_point;
  // How soon after a field filled itself a Tab still belongs to that field:
  // one typed at typing speed, not one pressed after a look at the screen.
  static constexpr std::chrono::milliseconds kTabTaken{1000};

  // What one key did.
  enum class Effect {
    applied,  // moved, edited, or a key that means nothing here
    refused,  // a character the field does not take; the screen rings the bell
    ends_entry,
  };

  explicit FieldEditor(std::vector<EditableField> fields);

  Effect press(int key, KeyTime arrived);

  // Right-aligns and zero-fills the digits of every digits field. Called once,
  // when the entry ends.
  void finish();

  bool empty() const { return fields_.empty(); }
  std::size_t field_index() const { return current_; }
  std::size_t cursor() const { return cursor_; }

 private:
  void enter_field(std::size_t index);
  // Types a character; true when it filled the field and moved on.
  bool type(char c);
  // The furthest the cursor goes in the current field: just after its text,
  // or its last position when the text fills it.
  std::size_t text_end() const;
  std::string& text() { return *fields_[current_].content; }

  std::vector<EditableField> fields_;
  std::size_t current_ = 0;
  std::size_t cursor_ = 0;
  bool fresh_ = true;      // no key has moved or edited inside the current field yet
  bool advanced_ = false;  // the last key filled a field and moved on to this one
  KeyTime advanced_at_{};  // when that key arrived
};

// Right-aligns the digits of a digits field and fills it with leading zeros.
std::string align_digits(const std::string& content);
