#pragma once

#include <string>
#include <string_view>

// The two-character status of every card-file operation. The first character
// is its class: "0" done, "1" end of file, "2" invalid key, "3" the file cannot
// be used, "4" the file is not open (or already open), "9" any other failure.
// "21" is a rewrite refused, nothing written, because the record no longer
// holds the copies held and wanted that the program showed: another program
// changed them since its read. A program that tests only the class takes it
// as a rewrite that found no record.
class FileStatus {
 public:
  constexpr FileStatus(char cls, char detail) : text_{cls, detail} {}

  static constexpr FileStatus ok() { return {'0', '0'}; }
  static constexpr FileStatus same_key_follows() { return {'0', '2'}; }
  static constexpr FileStatus created() { return {'0', '5'}; }
  static constexpr FileStatus end_of_file() { return {'1', '0'}; }
  static constexpr FileStatus changed_since_read() { return {'2', '1'}; }
  static constexpr FileStatus invalid_key() { return {'2', '3'}; }
  static constexpr FileStatus permanent_error() { return {'3', '0'}; }
  static constexpr FileStatus cannot_create() { return {'3', '5'}; }
  static constexpr FileStatus no_permission() { return {'3', '7'}; }
  static constexpr FileStatus not_a_card_file() { return {'3', '9'}; }
  static constexpr FileStatus already_open() { return {'4', '1'}; }
  static constexpr FileStatus not_open() { return {'4', '2'}; }
  static constexpr FileStatus no_start() { return {'4', '6'}; }  // a read before any start
  static constexpr FileStatus locked() { return {'9', '1'}; }
  static constexpr FileStatus damaged_record() { return {'9', '3'}; }
  static constexpr FileStatus other_failure() { return {'9', '9'}; }

  char file_class() const { return text_[0]; }
  std::string text() const { return std::string(text_, 2); }
  bool is_end_of_file() const { return text_[0] == '1'; }
  bool is_invalid_key() const { return text_[0] == '2'; }
  // A failure that no program can carry on after: class "3", "4" or "9".
  bool is_failure() const { return text_[0] == '3' || text_[0] == '4' || text_[0] == '9'; }

  friend bool operator==(const FileStatus& a, const FileStatus& b) {
    return a.text_[0] == b.text_[0] && a.text_[1] == b.text_[1];
  }

 private:
  char text_[2];
};

// A failed open in words: "not a card file".
std::string describe(FileStatus status);
