/*
 * Builds the texts and exit statuses that the tool's commands share. A failed open goes from
 * describe_open() to describe_version() and on to describe(), each adding what it knows and
 * passing the rest along. The other functions word usage errors, swapped operands, counts and
 * SQLite's companion files.
 */
#include "tools/messages.h"

#include <algorithm>
#include <string_view>

#include "shell/command_line.h"
#include "store/card_file_diagnosis.h"

std::string message_start(std::string_view command, std::string_view file) {
  return std::string(kTool) + ": " + std::string(command) + " " + std::string(file) + ": ";
}

std::string describe_version(FileStatus status, int version) {
  // The newer-version text needs both conditions; a version at or below the current one falls
  // through to describe().
  if (status == FileStatus::not_a_card_file() && version > BatchStore::current_version()) {
    return "a card file of version " + std::to_string(version) +
           ", made by a newer program than this one";
  }
  return describe(status);
}

std::string describe_open(FileStatus status, const BatchStore& store) {
  // The store's own refusal is more exact than a version, so it comes first.
  if (status == FileStatus::not_a_card_file() && !store.refusal().empty()) return store.refusal();
  return describe_version(status, store.version());
}

int usage_error(std::ostream& err, const std::string& what, std::string_view command) {
  const std::string program =
      command.empty() ? kTool : std::string(kTool) + " " + std::string(command);
  err << kTool << ": " << what << "\n" << try_help_line(program) << "\n";
  return 2;
}

bool card_file_as_input(std::string_view command, const std::string& cardfile,
                        const std::string& input, std::string_view input_is,
                        std::string_view nothing, std::ostream& err) {
  // The name - is not looked up as a file.
  if (input == "-" || !has_card_file_marks(input)) return false;
  err << message_start(command, cardfile) << input << " is a card file, not " << input_is;
  // The swapped order is offered just when the first operand bears no card file marks; with two
  // card files, swapping would not help.
  if (!has_card_file_marks(cardfile)) {
    err << "; the card file comes first: " << kTool << " " << command << " " << shell_word(input)
        << " " << shell_word(cardfile);
  }
  err << "; " << nothing << "\n";
  return true;
}

std::string count_of(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string counts_text(const CardFileCheck& check) {
  return count_of(check.cards, "card", "cards") + ", " +
         count_of(check.held, "copy held", "copies held") + ", " +
         count_of(check.wanted, "copy wanted", "copies wanted");
}

std::string companion_of(const std::string& name) {
  for (const std::string_view companion : {"-journal", "-wal", "-shm"}) {
    // The length test leaves out a bare "-wal", which has no card file's name before it.
    if (name.ends_with(companion) && name.size() > companion.size()) {
      return "the " + std::string(companion.substr(1)) + " of " +
             name.substr(0, name.size() - companion.size());
    }
  }
  return "";
}
