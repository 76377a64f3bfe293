#include <filesystem>
#include <utility>

#include "backups/backup_first.h"
#include "backups/pending_file.h"
#include "store/card_changes.h"
#include "tools/card_input.h"
#include "tools/card_pass.h"
#include "tools/commands.h"
#include "tools/dry_run_changes.h"
#include "tools/edition.h"
#include "tools/input_file.h"
#include "tools/messages.h"

extern const char kLoadUsage[] =
    "Usage: vurn-cardfile load [--replace] [--dry-run] [--no-backup] CARDFILE INPUT\n"
    "Creates CARDFILE and writes the cards of INPUT in their order, which becomes\n"
    "the write order. INPUT holds fixed 100-character records, one a line, or CSV\n"
    "whose first line is the header\n"
    "  card_number,alpha_suffix,first_name,last_name,special_code_1,special_code_2,\n"
    "  buy_price,sell_price,inventory,required[,spare]\n"
    "Lines before the data that begin with '#' are comments. A bad line, or an\n"
    "INPUT with no cards, stops the load and nothing is written. A CARDFILE that\n"
    "holds cards is refused unless --replace is given; the new cards then replace\n"
    "the old ones at once, after the card file as it was is kept in the folder\n"
    "CARDFILE.backups beside it (see the backup command); --no-backup keeps none.\n"
    "A CARDFILE that holds these cards already, in this order, is left as it is,\n"
    "with no backup. A new CARDFILE appears only when it is whole. --dry-run\n"
    "shows the cards that would be added, removed and changed, the copies and the\n"
    "value before and after, and changes nothing.\n";

namespace {

// Loads the cards into a card file that is not there yet (or is empty): the
// file is made under another name and renamed into place once it is whole.
int load_new(const std::string& cardfile, std::vector<CardRecord> cards, bool replace_empty,
             const std::string& what, std::ostream& out, std::ostream& err) {
  const std::size_t loaded = cards.size();
  PendingFile pending;
  std::string why;
  if (!pending.create(cardfile, why)) {
    err << what << "cannot create: " << why << "; nothing loaded\n";
    return 1;
  }
  {
    BatchStore store;
    if (const FileStatus made = store.open(pending.path(), StoreMode::create); made.is_failure()) {
      // The system's reason when there is one: a full disk, a name too long.
      const std::string reason = store.error_message();
      err << what << "cannot create: "
          << (!reason.empty()                       ? reason
              : made == FileStatus::cannot_create() ? "it cannot be made"
                                                    : describe(made))
          << "; nothing loaded\n";
      return 1;
    }
    // Its syncs are put_in_place's, before the file takes the name.
    store.unsynced_until_in_place();
    bool held_cards = false;
    if (store.load(std::move(cards), false, held_cards).is_failure()) {
      err << what << "cannot write: " << store.error_message() << "; nothing loaded\n";
      return 1;
    }
  }
  if (!pending.put_in_place(replace_empty, why)) {
    err << what << "cannot create: " << why << "; nothing loaded\n";
    return 1;
  }
  out << "loaded " << count_of(loaded, "card", "cards") << " into " << cardfile << "\n";
  return 0;
}

constexpr const char* kHoldsCards =
    "it holds cards already (give --replace to replace them); nothing loaded\n";

// What the look at the card file before a load found.
enum class Look { read, damaged, failed };

// What loading `cards` over the card file there would change, into `changes`,
// found by reading alone: no byte of the card file is written, and an older
// version of it is not upgraded either. `failed` after it said why on `err`.
Look look_before_load(const std::string& cardfile, const std::vector<CardRecord>& cards,
                      const std::string& what, std::ostream& err, CardChanges& changes) {
  BatchStore reader;
  if (!open_card_file(reader, cardfile, StoreMode::read_only, what, err)) return Look::failed;
  std::vector<std::string> damage;
  if (reader.integrity_check(damage).is_failure() || !damage.empty()) return Look::damaged;
  if (count_changes(reader, cards, changes).is_failure()) {
    err << what << "cannot read: " << reader.error_message() << "; nothing changed\n";
    return Look::failed;
  }
  return Look::read;
}

// What a load --replace over a card file that holds the cards already says,
// which writes nothing and so keeps no backup.
void say_nothing_to_change(std::size_t cards, bool dry_run, std::ostream& out) {
  out << "the card file holds these " << count_of(cards, "card", "cards")
      << " already, in this order: "
      << (dry_run ? "the load would change nothing and keep no backup\n"
                  : "nothing changed, and no backup was kept\n");
}

// What the load would change, found by reading alone; it ends as the load
// would, so a refusal of the load is a refusal of its dry run.
int load_dry_run(const std::string& cardfile, const std::vector<CardRecord>& cards, bool new_file,
                 const Invocation& given, const std::string& what, std::ostream& out,
                 std::ostream& err) {
  const bool replace = given.has("replace");
  CardChanges changes;
  if (new_file) {
    changes = all_added(cards);
  } else {
    switch (look_before_load(cardfile, cards, what, err, changes)) {
      case Look::failed:
        return 1;
      case Look::damaged:
        // A damaged file takes no load, as the load itself would find.
        err << what
            << "the card file is damaged, so it would take no cards (see vurn-cardfile check); "
               "nothing changed (dry run)\n";
        return 1;
      case Look::read:
        break;
    }
  }
  if (changes.removed + changes.changed + changes.unchanged > 0 && !replace) {
    err << what << kHoldsCards;
    return 1;
  }
  // A damaged record cannot be backed up, so the load keeps no backup and
  // takes no cards unless it is told to go on without one.
  if (changes.damaged && !changes.none() && !given.has(kNoBackup)) {
    err << what
        << "the card file is not sound, so no backup could be kept and the load would take no "
           "cards (give --no-backup to go on without one); nothing changed (dry run)\n";
    return 1;
  }
  print_changes(changes, out);
  if (!new_file && changes.none()) say_nothing_to_change(cards.size(), true, out);
  out << count_of(cards.size(), "card", "cards") << " would be loaded into " << cardfile
      << "; nothing changed (dry run)\n";
  return 0;
}

}  // namespace

int load_command(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& cardfile = given.operands[0];
  const std::string input = input_name(given.operands[1]);
  const std::string what = message_start("load", cardfile);
  if (card_file_as_input("load", cardfile, given.operands[1], "cards to load (records or CSV)",
                         "nothing loaded", err)) {
    return 1;
  }
  std::vector<CardRecord> cards;
  if (!read_command_cards(given.operands[1], what, cards, err)) return 1;
  if (cards.empty()) {
    err << what << input << " holds no cards; nothing changed\n";
    return 1;
  }

  const bool replace = given.has("replace");
  std::error_code unknown;
  const std::filesystem::file_status there = std::filesystem::status(cardfile, unknown);
  // A name that cannot even be looked up (too long, a loop of links) says why.
  if (there.type() == std::filesystem::file_type::none && unknown) {
    err << what << "cannot open: " << unknown.message() << "; nothing loaded\n";
    return 1;
  }
  const bool empty_file = std::filesystem::is_regular_file(there) &&
                          std::filesystem::file_size(cardfile, unknown) == 0 && !unknown;
  const bool new_file = there.type() == std::filesystem::file_type::not_found || empty_file;
  // A new card file never takes the name of another one's companion, which
  // that one's next open would play back into it, or delete.
  if (const std::string of = companion_of(cardfile); new_file && !of.empty()) {
    err << what << cardfile << " is the name SQLite gives " << of
        << "; give the card file another name; nothing loaded\n";
    return 1;
  }
  if (given.has("dry-run")) return load_dry_run(cardfile, cards, new_file, given, what, out, err);
  if (new_file) return load_new(cardfile, std::move(cards), empty_file, what, out, err);
  SoundMark backed_up;  // the card file as its backup found it sound
  if (replace) {
    // A load that would change nothing writes nothing, so that no backup is
    // spent on it: what another program writes after the look is its own.
    CardChanges changes;
    const Look look = look_before_load(cardfile, cards, what, err, changes);
    if (look == Look::failed) return 1;
    if (look == Look::read && changes.none()) {
      say_nothing_to_change(cards.size(), false, out);
      return 0;
    }
    // The backup keeps the file as it is, an older version of it too: the
    // load upgrades that only in its own write.
    if (!given.has(kNoBackup) && !keep_backup_first(cardfile, {}, what, out, err, &backed_up)) {
      return 1;
    }
  }
  BatchStore store;
  if (!open_card_file(store, cardfile, StoreMode::existing, what, err)) return 1;
  if (backed_up.known) {
    store.found_sound(backed_up);
    store.write_only_as_backed_up(backed_up);
  }
  bool held_cards = false;
  const std::size_t loaded = cards.size();
  // The load is kept as a row of the card file's history, named by its input.
  const std::string edition = row_edition(
      history_prefix(replace ? HistoryKind::load_replace : HistoryKind::load),
      given.operands[1] == "-" ? input : std::filesystem::path(input).filename().string());
  if (store.load(std::move(cards), replace, held_cards, edition).is_failure()) {
    err << what << "cannot write: " << store.error_message() << "; nothing loaded\n";
    return 1;
  }
  if (held_cards) {
    err << what << kHoldsCards;
    return 1;
  }
  out << "loaded " << count_of(loaded, "card", "cards") << " into " << cardfile << "\n";
  return 0;
}
