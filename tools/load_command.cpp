#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "backups/backup_first.h"
#include "backups/card_backup.h"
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
    "A CARDFILE whose records are damaged, of which no backup can be made, is\n"
    "kept aside as it is instead, as CARDFILE.damaged-TIME.\n"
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

// Whether the card file holds `cards` already, each sound, in this order and
// no other card (what the dry run calls no change): a pass in card-key order
// that stops at the first card that differs, then SQLite's integrity check
// only for a file that holds them all. A pass that cannot go on finds no
// such file: the load that follows meets what stopped it, and says so.
bool holds_these_cards(BatchStore& reader, const std::vector<CardRecord>& cards) {
  std::vector<std::uint32_t> by_key(cards.size());  // places in the input, in card-key order
  for (std::size_t i = 0; i < cards.size(); ++i) by_key[i] = static_cast<std::uint32_t>(i);
  std::sort(by_key.begin(), by_key.end(), [&](std::uint32_t a, std::uint32_t b) {
    return cards[a].card_key() < cards[b].card_key();
  });
  std::vector<std::pair<std::int64_t, std::uint32_t>> places;  // seq, place in the input
  places.reserve(cards.size());
  const FileStatus read = reader.for_each(RecordOrder::card_key, [&](const StoredRecord& record) {
    const std::size_t next = places.size();
    if (record.fault != RecordFault::none || next == by_key.size() ||
        record.bytes != cards[by_key[next]].bytes()) {
      places.clear();
      return false;
    }
    places.emplace_back(record.seq, by_key[next]);
    return true;
  });
  if (read.is_failure() || places.size() != cards.size()) return false;
  std::sort(places.begin(), places.end());
  if (!std::is_sorted(places.begin(), places.end(),
                      [](const auto& a, const auto& b) { return a.second < b.second; })) {
    return false;
  }
  std::vector<std::string> damage;
  return !reader.integrity_check(damage).is_failure() && damage.empty();
}

// Whether a record of the card file is damaged while its structure is sound,
// so that no backup can be made of it but it can be kept aside as it is: a
// pass that stops at the first damaged record, then SQLite's integrity check
// only for a file that has one. A file whose structure is damaged, or that
// cannot be read, is left to the backup, which refuses it in its own words.
bool records_damaged_alone(BatchStore& reader) {
  bool damaged = false;
  const FileStatus read = reader.for_each(RecordOrder::card_key, [&](const StoredRecord& record) {
    damaged = record.fault != RecordFault::none;
    return !damaged;
  });
  if (read.is_failure() || !damaged) return false;
  std::vector<std::string> damage;
  return !reader.integrity_check(damage).is_failure() && damage.empty();
}

// What a load --replace over a card file that holds the cards already says,
// which writes nothing and so keeps no backup.
void say_nothing_to_change(std::size_t cards, bool dry_run, std::ostream& out) {
  out << "the card file holds these " << count_of(cards, "card", "cards")
      << " already, in this order: "
      << (dry_run ? "the load would change nothing and keep no backup\n"
                  : "nothing changed, and no backup was kept\n");
}

// A load over a damaged card file, tried on a private copy of it, which the
// store refuses as it refuses the load itself; 1.
int refused_as_the_load(const std::string& cardfile, const std::vector<CardRecord>& cards,
                        bool replace, const std::string& what, std::ostream& err) {
  BatchStore trial;
  if (!open_card_file(trial, cardfile, StoreMode::trial, what, err)) return 1;
  bool held_cards = false;
  if (trial.load(cards, replace, held_cards).is_failure()) {
    err << what << "cannot write: " << trial.error_message() << "; nothing loaded\n";
  } else {
    err << what
        << "the card file is damaged, so it would take no cards (see vurn-cardfile check); "
           "nothing changed (dry run)\n";
  }
  return 1;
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
        // A damaged file takes no load, as the load itself would find: its
        // backup says so first.
        if (replace && !given.has(kNoBackup) && !backup_would_be_kept(cardfile, what, err)) {
          return 1;
        }
        return refused_as_the_load(cardfile, cards, replace, what, err);
      case Look::read:
        break;
    }
  }
  if (changes.removed + changes.changed + changes.unchanged > 0 && !replace) {
    err << what << kHoldsCards;
    return 1;
  }
  // The backup that the load keeps first, as far as reading can tell.
  if (replace && !new_file && !changes.none() && !changes.damaged && !given.has(kNoBackup) &&
      !backup_would_be_kept(cardfile, what, err)) {
    return 1;
  }
  print_changes(changes, out);
  // A damaged record cannot be backed up: the file is kept aside as it is.
  if (replace && changes.damaged && !changes.none() && !given.has(kNoBackup)) {
    out << "would keep the damaged card file as it is in " << cardfile
        << ".damaged-TIME, as no backup can be made of it\n";
  }
  if (!new_file && changes.none()) say_nothing_to_change(cards.size(), true, out);
  out << count_of(cards.size(), "card", "cards") << " would be loaded into " << cardfile
      << "; nothing changed (dry run)\n";
  return 0;
}

// What load --replace does before it writes.
enum class Replace { go_on, nothing_to_do, refused };

// A load that would change nothing writes nothing, so that no backup is spent
// on it: what another program writes after the look is its own. Else the
// backup keeps the file as it is, an older version of it too: the load
// upgrades that only in its own write. Its copy is made here and checked
// while the load writes (`backup`, made), and the load is kept only once the
// backup is in place. A file whose records are damaged (its structure sound)
// can have no backup, which is checked as a card file: it is kept aside as
// it is instead (`kept_aside`). `backed_up` is the card file as the backup's
// copy or the copy kept aside found it.
Replace before_replace(const std::string& cardfile, const std::vector<CardRecord>& cards,
                       const Invocation& given, const std::string& what, std::ostream& out,
                       std::ostream& err, std::optional<BackupFirst>& backup, SoundMark& backed_up,
                       bool& kept_aside) {
  {
    BatchStore reader;
    if (!open_card_file(reader, cardfile, StoreMode::read_only, what, err)) {
      return Replace::refused;
    }
    if (holds_these_cards(reader, cards)) {
      say_nothing_to_change(cards.size(), false, out);
      return Replace::nothing_to_do;
    }
    if (given.has(kNoBackup)) return Replace::go_on;
    kept_aside = records_damaged_alone(reader);
  }
  if (kept_aside) {
    return keep_damaged_aside(cardfile, what, out, err, backed_up) ? Replace::go_on
                                                                   : Replace::refused;
  }
  backup.emplace(cardfile, what);
  if (!backup->make(kCheckBesideWorkCacheKiB)) {
    backup->keep({}, out, err);  // says why there is none
    return Replace::refused;
  }
  backed_up = backup->source();
  return Replace::go_on;
}

// Writes the cards into the card file there, after before_replace; 0 when
// loaded. A backup made beside the load is put in place right before the
// load commits, and the load is kept only then; a load that fails keeps it
// all the same, and says so first, as when the backup came before it.
int load_over(const std::string& cardfile, std::vector<CardRecord> cards, bool replace,
              const std::string& edition, std::optional<BackupFirst>& backup,
              const SoundMark& backed_up, bool kept_aside, const std::string& what,
              std::ostream& out, std::ostream& err) {
  bool backup_refused = false;  // asked before the commit, it could not be kept
  const auto backup_in_place = [&] {
    if (!backup || !backup->made()) return true;
    backup_refused = !backup->keep({}, out, err);
    return !backup_refused;
  };
  BatchStore store;
  std::ostringstream not_opened;
  if (!open_card_file(store, cardfile, StoreMode::existing, what, not_opened)) {
    if (backup_in_place()) err << not_opened.str();
    return 1;
  }
  if (backed_up.known) {
    // A file kept aside as it is was not found sound: the load checks it.
    if (!kept_aside) store.found_sound(backed_up);
    store.write_only_as_backed_up(backed_up);
  }
  bool held_cards = false;
  const std::size_t loaded = cards.size();
  if (store.load(std::move(cards), replace, held_cards, edition, backup_in_place).is_failure()) {
    if (!backup_refused && backup_in_place()) {
      err << what << "cannot write: " << store.error_message() << "; nothing loaded\n";
    }
    return 1;
  }
  if (held_cards) {
    err << what << kHoldsCards;
    return 1;
  }
  out << "loaded " << count_of(loaded, "card", "cards") << " into " << cardfile << "\n";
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
  SoundMark backed_up;  // the card file as its backup found it sound, or as it was kept aside
  bool kept_aside = false;
  std::optional<BackupFirst> backup;
  if (replace) {
    const Replace first =
        before_replace(cardfile, cards, given, what, out, err, backup, backed_up, kept_aside);
    if (first != Replace::go_on) return first == Replace::nothing_to_do ? 0 : 1;
  }
  // The load is kept as a row of the card file's history, named by its input.
  const std::string edition = row_edition(
      history_prefix(replace ? HistoryKind::load_replace : HistoryKind::load),
      given.operands[1] == "-" ? input : std::filesystem::path(input).filename().string());
  return load_over(cardfile, std::move(cards), replace, edition, backup, backed_up, kept_aside,
                   what, out, err);
}
