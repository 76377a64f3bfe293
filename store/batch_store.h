#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/card_record.h"
#include "catalogue/collection_totals.h"
#include "catalogue/file_status.h"

// One record as the card file holds it, with what the one rule of a sound
// record says of it.
struct StoredRecord {
  std::int64_t seq;  // its place in the write order, from 1
  std::string_view bytes;
  std::string_view type;  // how SQLite holds it: "blob" for bytes
  RecordFault fault;
  std::string_view key;                // the key it is kept under, as stored
  std::string_view key_type = "blob";  // how SQLite holds that
};

// A card file of an older version is read as it is in every mode, and
// upgraded only by a write that is kept, in the write's own transaction.
enum class StoreMode {
  read_only,  // never writes, so a file the user may only read will do
  existing,   // reads and writes a card file that must be there
  create,     // makes an empty card file when there is none
  // Reads the card file as read_only does, and works on a copy of it in
  // memory, of the current version: a write tried on it changes no byte of
  // the file. For a dry run.
  trial,
};

enum class RecordOrder { write, card_key };

// A text of a fixed width, held in place: a card key or a price in a list
// with an entry for every card. Cut or padded with spaces to its width.
template <std::size_t N>
class FixedText {
 public:
  FixedText() { bytes_.fill(' '); }
  template <typename T>
  requires std::convertible_to<const T&, std::string_view> FixedText(
      const T& text) {  // NOLINT(google-explicit-constructor): read as the text itself
    const std::string_view view = text;
    bytes_.fill(' ');
    std::copy_n(view.begin(), std::min(view.size(), N), bytes_.begin());
  }
  operator std::string_view() const {  // NOLINT(google-explicit-constructor)
    return {bytes_.data(), N};
  }

 private:
  std::array<char, N> bytes_;
};

// The new prices of one card: 6 digits each, hundredths.
struct NewPrice {
  FixedText<4> card_key;
  FixedText<6> buy_price;
  FixedText<6> sell_price;
};

// A card's key and its prices, before or after an update.
struct CardPrices {
  FixedText<4> key;
  FixedText<6> buy;
  FixedText<6> sell;
  std::string_view card_key() const { return key; }
  std::string_view buy_price() const { return buy; }
  std::string_view sell_price() const { return sell; }
};

// A record that is not sound, copied out of the pass that met it.
struct DamagedRecord {
  std::int64_t seq = 0;
  std::string bytes;
  std::string type;
  RecordFault fault = RecordFault::none;
  std::string key;
  std::string key_type = "blob";
};

// What a price update did, or would do.
struct PriceUpdate {
  // Only the key and the prices of each card: a list of every card of the
  // largest set stays under a megabyte.
  struct Change {
    CardPrices before;
    CardPrices after;
  };
  std::vector<Change> changes;       // in the order of the prices
  std::vector<std::size_t> missing;  // indexes of prices whose card is not there
  std::vector<std::size_t> unsound;  // indexes of prices whose record is not sound
  // The whole card file before and after, counted when something changes;
  // a damaged record anywhere in the file stops the count and the update.
  CollectionTotals before;
  CollectionTotals after;
  std::optional<DamagedRecord> damaged;
  bool recorded = false;  // the update was kept, with its row of history
  // Made with its row of history, and waiting under the write lock for
  // BatchStore::keep_price_update.
  bool ready = false;
};

// One price update as the history in the card file keeps it. Amounts are
// hundredths; `at` is UTC in ISO 8601, "2026-12-22T10:04:05Z".
struct PriceHistoryRow {
  std::int64_t seq = 0;
  std::string at;
  std::string edition;
  std::uint64_t value_before = 0;
  std::uint64_t value_after = 0;
  std::uint64_t cost_before = 0;
  std::uint64_t cost_after = 0;
  bool sound = false;  // its time, texts and amounts are as the history writes them
};

// What a row of the price history records, told by the words its edition
// begins with: a price update (of a guide's edition), or a command that set
// prices or counts wholesale. A price update's edition never begins so.
enum class HistoryKind {
  price_update,
  load,          // "load of NAME": cards loaded into a card file that held none
  load_replace,  // "load --replace of NAME": the cards replaced by those of NAME
  restore,       // "restore of NAME": the backup NAME put in place of the card file
  undo,          // "undo of EDITION": the last price update not undone, put back
};
// The words each kind of row but a price update begins with, "undo of ".
std::string_view history_prefix(HistoryKind kind);
HistoryKind history_kind(std::string_view edition);

// The row of the price update that `prices --undo` would put back next: the
// last price update that no later undo has put back, each undo putting back
// the last one before it not yet put back. Rows of other kinds are passed
// over. An index into `rows`; none when every update is undone or there is none.
std::optional<std::size_t> undo_target(const std::vector<PriceHistoryRow>& rows);

// One card's prices in one price update, as the card file keeps them from
// version 3 on (in a file upgraded from version 1 or 2, from its next
// update). Prices are hundredths; `seq`, `at` and `edition` are those of the
// update's row of history.
struct CardPriceRow {
  std::int64_t seq = 0;
  std::string at;
  std::string edition;
  std::uint64_t buy_before = 0;
  std::uint64_t buy_after = 0;
  std::uint64_t sell_before = 0;
  std::uint64_t sell_after = 0;
  bool sound = false;  // its update, time and prices are as the update writes them
};

// What an undo of a price update found: the cards whose prices it puts back
// are the update's changes; these are the cards that update changed whose
// prices are no longer the ones it gave them, and are left as they are.
struct PriceUndo {
  std::vector<CardPrices> repriced_since;  // as they are now, by key
  bool kept_prices = false;                // the file keeps each card's prices of that update
};

class BatchStore;
// The totals of the sound cards of `store` and their prices, by key: what a
// command that sets the whole file wholesale keeps of the file before it.
FileStatus count_prices(BatchStore& store, CollectionTotals& totals,
                        std::vector<CardPrices>& prices);

// One card and its prices over the price updates.
struct CardPriceHistory {
  std::optional<CardRecord> card;        // the card, when it is in the file and sound
  std::optional<DamagedRecord> damaged;  // or its record, when that is not sound
  bool kept = false;                     // the file keeps each card's prices (version 3)
  std::vector<CardPriceRow> rows;        // oldest first
};

// The store that serves the tool's batch commands: every batch operation on
// one open card file. The programs use ProgramCardFiles (store/program_store.h).
// Each operation is one transaction, and returns the file status of its
// failure; error_message() then has SQLite's words for it, or the store's for
// a file found damaged. A failed open says why by its status; error_message()
// has SQLite's and the system's words only for a file it could not make or
// look at, and is "" otherwise. Once
// SQLite has said the file is damaged, no write is tried on it again until it
// is opened anew (reads go on, so that a check can list what it finds).
struct SoundMark;  // store/sound_mark.h

class BatchStore {
 public:
  BatchStore();
  ~BatchStore();
  BatchStore(const BatchStore&) = delete;
  BatchStore& operator=(const BatchStore&) = delete;

  FileStatus open(const std::filesystem::path& path, StoreMode mode);
  void close();
  // The file was found sound as `mark` says (a backup just checked its copy
  // of every page): the next write spares SQLite's integrity check when the
  // file is still as the mark found it, and runs it in full when not.
  void found_sound(const SoundMark& mark);
  // The next write goes ahead only while the file is exactly as `mark` found
  // it when its backup was made: what another program wrote in between would
  // otherwise be kept nowhere. The write is refused (status 99) when it is not.
  void write_only_as_backed_up(const SoundMark& mark);
  // The open file is a new one under a name of its own, which takes the card
  // file's name only once it is whole and synced (backups/pending_file.h): its
  // writes from here on keep their journal in memory and sync nothing, since
  // a file cut off part-way never takes the name and is removed.
  void unsynced_until_in_place();
  std::string error_message() const;
  // Why open refused the file as not a card file ("FILE ERROR 39"), in words
  // that say what to do; "" for a file of a newer version or another failure.
  std::string refusal() const;
  // The version of the card file: the one open found (the newer one it
  // refused, too), the current one once a write has upgraded it.
  int version() const;
  // The version of the card files that this program writes and reads; it
  // also reads version 1.
  static int current_version();

  // Calls `visit` for every record in the order, until it returns false.
  // The pass runs in a page cache of `cache_kib` (0: a batch command's).
  FileStatus for_each(RecordOrder order, const std::function<bool(const StoredRecord&)>& visit,
                      int cache_kib = 0);

  // SQLite's own integrity check: every line it gives that is not "ok" goes
  // into `problems`. A check that cannot run to its end is a failure. It
  // runs in a page cache of `cache_kib` (0: a batch command's), which changes
  // its reads, not what it finds.
  FileStatus integrity_check(std::vector<std::string>& problems, int cache_kib = 0);

  // Makes `cards`, in their order, the whole content of the card file. A
  // card file that holds cards already is left as it is, with `held_cards`
  // set, unless `replace`. The cards are let go as soon as SQLite holds them,
  // so that their memory serves the rest of the load.
  FileStatus load(std::vector<CardRecord> cards, bool replace, bool& held_cards);
  // The same load, which, into a card file that is there, also adds a row of
  // history under `edition` ("load of NAME"): the value and cost to complete
  // of the sound cards before and of the cards after, and every card's prices
  // before (those it had, when it was there) and after. No row when "".
  FileStatus load(std::vector<CardRecord> cards, bool replace, bool& held_cards,
                  const std::string& edition);

  // A row of history under `edition` ("restore of NAME") for a change of the
  // whole file made by another way than the store (a restore): `before` the
  // totals of the file it replaced, and `prior` its cards' prices, sorted by
  // key, a card not among them taken as priced as it is now.
  FileStatus record_wholesale(const std::string& edition, const CollectionTotals& before,
                              const std::vector<CardPrices>& prior);

  // Sets the prices of the listed cards and nothing else, in one transaction
  // that is kept only when `commit`, every card is there and sound, some
  // price changes and no record of the file is damaged; the same transaction
  // adds a row of history for `edition` with the value at selling prices and
  // the cost to complete, before and after, and the buying and selling prices
  // of every card of the file, before and after.
  // `date` ("2026-06-01"), when given, is the day the row is kept under, at
  // no time earlier than the last row of the history; else it is now.
  FileStatus update_prices(const std::vector<NewPrice>& prices, const std::string& edition,
                           bool commit, PriceUpdate& update, const std::string& date = {});

  // update_prices in two steps, so that a command can wait for what must
  // come first (its backup) right where the update is kept: make_price_update
  // does all but the commit, and when it leaves `update.ready` its write
  // transaction stays open, under the write lock, until keep_price_update
  // commits it; drop_price_update, close(), open(), the next operation or
  // the store's end undo it.
  FileStatus make_price_update(const std::vector<NewPrice>& prices, const std::string& edition,
                               bool commit, PriceUpdate& update, const std::string& date = {});
  // A price update, made as make_price_update makes one, that puts back the
  // prices from before the update of history row `target` for every card
  // whose prices are still those it gave them, kept under `edition` ("undo
  // of EDITION"). `target` must be what undo_target finds under the write
  // lock, or status 99 says that another program changed the history.
  // What make_price_undo would put back, found by reading alone: the prices
  // into `prices`, and the cards left into `undo`.
  FileStatus plan_price_undo(std::int64_t target, std::vector<NewPrice>& prices, PriceUndo& undo);
  FileStatus make_price_undo(std::int64_t target, const std::string& edition, bool commit,
                             PriceUndo& undo, PriceUpdate& update);
  FileStatus keep_price_update(PriceUpdate& update);
  void drop_price_update();

  // Every row of the price history, oldest first.
  FileStatus price_history(std::vector<PriceHistoryRow>& rows);

  // The card of `card_key` (4 bytes, "036 ") and its prices in each price
  // update since the file keeps them. A card that is not there leaves both
  // `card` and `damaged` empty.
  FileStatus card_price_history(std::string_view card_key, CardPriceHistory& history);

 private:
  struct Impl;
  // A price update of `prices`, or, when `choose` is given, of the prices it
  // chooses inside the update's transaction (it gives SQLite's result).
  FileStatus make_update(const std::vector<NewPrice>& prices,
                         const std::function<int(std::vector<NewPrice>&)>& choose,
                         const std::string& edition, const std::string& date, bool commit,
                         PriceUpdate& update);
  std::unique_ptr<Impl> impl_;
};
