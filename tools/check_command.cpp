/*
 * Checks one card file and reports on it: counts, version and the verdict go to `out`, problems
 * and remedies to `err`. check_card_file does the examining; the command only turns its result
 * into text and a status.
 */
#include "store/card_check.h"
#include "tools/commands.h"
#include "tools/messages.h"

extern const char kCheckUsage[] =
    "Usage: vurn-cardfile check CARDFILE\n"
    "Verifies that CARDFILE is a sound card file: its marks and schema, SQLite's\n"
    "integrity check, and every record: stored as 100 bytes, digits in every\n"
    "number, price and count, printable characters elsewhere, kept under its own\n"
    "key, no card 000, and unique keys. Prints the card file's version, the\n"
    "number of cards, of copies held and of copies wanted. Exit status 0 when the\n"
    "file is sound, 1 with each problem listed. A file of version 1, 2 or 3 is\n"
    "read as it is; the first command or program that writes to it makes it\n"
    "version 4, keeping its price history and each card's prices.\n";

int check_command(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& name = given.operands[0];
  const std::string what = message_start("check", name);
  CardFileCheck result;
  if (const FileStatus opened = check_card_file(name, result); opened.is_failure()) {
    // A refusal text in the result takes precedence; without one the status of the opening is
    // described.
    err << what
        << (result.refusal.empty() ? describe_version(opened, result.newer_version)
                                   : result.refusal);
    // Compared by its exact wording, so a change to that text in the check would silently drop
    // this advice.
    if (result.refusal == "not a card file") {
      err << "; if it is to be the card file, restore a backup over it: vurn-cardfile restore "
             "--force BACKUP "
          << name;
    }
    err << "\n";
    return 1;
  }
  out << name << ": " << counts_text(result) << ", card file version " << result.version << "\n";
  for (const std::string& p : result.problems) err << what << p << "\n";
  // The counts are already on `out` at this point: a damaged file still gets them, then its
  // problems and status 1.
  if (!result.sound()) {
    err << what << "a damaged card file; restore a backup over it: vurn-cardfile restore BACKUP "
        << name << "\n";
    return 1;
  }
  out << name << ": sound\n";
  return 0;
}
