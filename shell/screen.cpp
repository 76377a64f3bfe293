/*
 * Holds the screen behaviour that does not depend on how a screen is drawn: the pause after a
 * message, the choice of form items to edit, and the editing and storing of a console line.
 */
#include "shell/screen.h"

#include "shell/keys.h"

Entry Screen::message_and_pause(std::string_view text) {
  show_text_at(kMessageLine, kMessageColumn, text);
  // One position is enough, as the answer is dropped and only the way the entry ended is returned.
  std::string pause_answer(1, ' ');
  return accept_field_at(kMessageLine, kAnswerColumn, pause_answer);
}

std::vector<EditableField> editable_fields(Form& form, std::size_t first, std::size_t end) {
  std::vector<EditableField> fields;
  for (std::size_t i = first; i < end && i < form.size(); ++i) {
    FormItem& item = form.items()[i];
    // The field points into the form's item, so the form must outlive the fields.
    if (item.kind == ItemKind::update)
      fields.push_back({&item.content, item.format, item.folds_to_upper});
  }
  return fields;
}

bool edit_console_line(std::string& line, int k, std::size_t limit) {
  if (k == key::enter) return true;
  if (k == key::backspace) {
    if (!line.empty()) line.pop_back();
  } else if (k == key::kill_line) {
    line.clear();
  } else if (k == key::erase_word) {
    // The spaces before the cursor, then the word before them.
    const std::size_t word_end = line.find_last_not_of(' ');
    // In "abc def  " word_end is 6 and space is 3, so "abc " stays; a line of spaces alone is
    // erased whole.
    const std::size_t space =
        word_end == std::string::npos ? std::string::npos : line.find_last_of(' ', word_end);
    line.erase(space == std::string::npos ? 0 : space + 1);
  } else if (is_printable_ascii(k) && line.size() < limit) {
    line += static_cast<char>(k);
  }
  return false;
}

void keep_console_line(std::string& field, const std::string& line) {
  const std::size_t width = field.size();
  field.assign(line.substr(0, width));
  field.resize(width, ' ');
}
