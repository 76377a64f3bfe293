/*
 * Checks one card file and turns the result into text and an exit status. check_command() has
 * check_card_file() fill a CardFileCheck, and returns at once with the refusal when the file
 * cannot be opened as a card file. Otherwise the counts go to `out`, and the problems go to `err`,
 * followed by the steps advise() picks from the same result. Status 0 needs both a sound result
 * and an empty list of unreachable cards.
 */
#include "backups/backup_first.h"
#include "shell/command_line.h"
#include "store/card_check.h"
#include "tools/commands.h"
#include "tools/messages.h"

extern const char kCheckUsage[] =
    "Usage: vurn-cardfile check CARDFILE\n"
    "Verifies that CARDFILE is a sound card file: its marks and schema, SQLite's\n"
    "integrity check, and every record: stored as 100 bytes, digits in every\n"
    "number, price and count, printable characters elsewhere, kept under its own\n"
    "key, no card 000, unique keys, and no lower-case suffix, which no lookup\n"
    "finds. Prints the card file's version, the number of cards, of copies held\n"
    "and of copies wanted (saying so when a damaged page left them partial).\n"
    "Exit status 0 when the file is sound, 1 with each problem listed and what\n"
    "to do: a backup to restore, or how to keep every sound card (dump\n"
    "--skip-damaged, load into a new file, restore that). A file of version 1,\n"
    "2 or 3 is read as it is; the first command or program that writes to it\n"
    "makes it version 4, keeping its price history and each card's prices.\n";

namespace {

// What to do about a card file that is not sound, as steps that work as they
// stand. Damaged records leave the sound ones to be got out and loaded into a
// new file, which then takes the card file's place and keeps the damaged one
// aside; a damaged structure leaves only a backup.
void advise(const CardFileCheck& result, const std::string& name, const std::string& what,
            std::ostream& err) {
  // The file names go through shell_word() because these lines are meant to be pasted into a
  // shell, where a space in a name would otherwise split it in two.
  const std::string file = shell_word(name);
  const std::string csv = shell_word(name + ".csv");
  // The caller comes here with a sound result only when some card is unreachable, so reloading the
  // cards is enough and no backup is needed.
  if (result.sound()) {
    err << what << "load its cards again, which gives each suffix its capital: " << kTool
        << " dump --csv " << file << " > " << csv << "; " << kTool << " load --replace " << file
        << " " << csv << "\n";
    return;
  }
  err << what << "a damaged card file; restore a backup over it: vurn-cardfile restore BACKUP "
      << name << "\n";
  // Dumping what is left is offered only when every record could be reached. With a damaged
  // structure or a partial count, the dump could miss sound cards without naming them, so the
  // backup stays the only advice.
  if (result.damaged_file || !result.counted_all) return;
  const std::string mended = shell_word(name + ".mended");
  err << what << "or keep every sound card: " << kTool << " dump --skip-damaged --csv " << file
      << " > " << csv << "; add the cards it names, mended, to " << csv << "; " << kTool << " load "
      << mended << " " << csv << "; " << kTool << " restore " << mended << " " << file
      << ", which keeps the damaged file aside, and its price history with it\n";
}

}  // namespace

// Reads the first operand without testing for it, so the caller must have made sure that there is
// one.
int check_command(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& name = given.operands[0];
  const std::string what = message_start("check", name);
  CardFileCheck result;
  if (const FileStatus opened = check_card_file(name, result); opened.is_failure()) {
    err << what
        << (result.refusal.empty() ? describe_version(opened, result.newer_version)
                                   : result.refusal);
    // This path returns without calling advise(), so its one hint is joined to the message here,
    // before the newline that ends the line.
    if (result.refusal == "not a card file") {
      err << "; if it is to be the card file, restore a backup over it: vurn-cardfile restore "
             "--force BACKUP "
          << name;
    }
    err << "\n";
    return 1;
  }
  out << name << ": " << counts_text(result)
      << (result.counted_all ? "" : " in the records read before the damage (not all of them)")
      << ", card file version " << result.version << "\n";
  for (const std::string& p : result.problems) err << what << p << "\n";
  for (const std::string& p : result.unreachable) err << what << p << "\n";
  // Unreachable cards are tested separately because sound() does not count them: a file whose only
  // trouble is the suffix "001a" is sound, yet still ends with status 1 and advice.
  if (!result.sound() || !result.unreachable.empty()) {
    advise(result, name, what, err);
    return 1;
  }
  out << name << ": sound\n";
  return 0;
}
