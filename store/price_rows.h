#pragma once

// The rows of a price update (batch_prices.cpp): the new record of each card
// made inside SQLite's own UPDATE, the prices of the changed cards and the
// count of the whole file after them. Only the batch store includes it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/batch_store.h"
#include "store/batch_store_impl.h"

// Binds the key of `card` to parameter 1 and its record to parameter 2, as
// bind_parts does, where they are: `card` outlives the step.
void bind_in_place(Statement& st, const CardRecord& card);

// The prices of the changed cards under the update `seq`, gathered and
// written kLoadRowsAStatement rows a statement. Lives inside the update's
// transaction, after its guard.
class ChangedPrices {
 public:
  ChangedPrices(const Database& db, std::int64_t seq) : db_(db), seq_(seq) {}

  // The row of one card; SQLITE_OK, or the failure of writing the rows.
  int add(std::string_view key, std::uint64_t buy_before, std::uint64_t buy_after,
          std::uint64_t sell_before, std::uint64_t sell_after) {
    rows_[count_++] = {key, buy_before, buy_after, sell_before, sell_after};
    return count_ == rows_.size() ? flush() : SQLITE_OK;
  }

  // Writes the rows gathered.
  int flush();

 private:
  struct Row {
    FixedText<4> key;
    std::uint64_t buy_before = 0;
    std::uint64_t buy_after = 0;
    std::uint64_t sell_before = 0;
    std::uint64_t sell_after = 0;
  };
  const Database& db_;
  std::int64_t seq_;
  std::array<Row, kLoadRowsAStatement> rows_{};
  std::size_t count_ = 0;
  Statement insert_;
  std::size_t rows_bound_ = 0;  // the rows of the statement prepared
};

// One card's new prices, and what vurn_reprice found when kReprice handed
// it the card's record.
struct Repricing {
  std::string_view buy_price;
  std::string_view sell_price;
  bool called = false;  // the card was there, under its key held as bytes
  bool sound = false;   // and its record sound: `before`
  CardRecord before;
};

// vurn_reprice on `db` while this lives, answering from `repricing`.
class RepriceFunction {
 public:
  RepriceFunction(const Database& db, Repricing& repricing);
  ~RepriceFunction();
  RepriceFunction(const RepriceFunction&) = delete;
  RepriceFunction& operator=(const RepriceFunction&) = delete;
  int result() const { return rc_; }
  const Database& database() const { return db_; }

 private:
  static constexpr const char* kName = "vurn_reprice";
  const Database& db_;
  int rc_ = SQLITE_OK;
};

// Counts every record of the card file into `after`, and into `before` with
// the cards of `changes` at their prices before the update (the first change
// of a card listed twice), up to the first record that is not sound, which
// goes into `damaged`. With `keep`, a statement of kInsertUnchangedCardPrice
// with its update bound, every card's prices go into the file as it goes,
// but those of the changed cards, whose rows are in already. SQLITE_DONE
// when the pass went to its end.
int count_collection(const Database& db, const std::vector<PriceUpdate::Change>& changes,
                     CollectionTotals& before, CollectionTotals& after,
                     std::optional<DamagedRecord>& damaged, Statement* keep);

// Every row of a file of `version` in key order to `visit` (with the
// statement, for the row's `seq`), read by a statement that reads no record
// too long to read nor one held as text (from_key_without_text), which the
// version must have. SQLITE_DONE after the last, or the failure.
int pass_reading_no_long_record(
    const Database& db, const CardFileVersion& version,
    const std::function<void(const Statement&, const RowRecord&)>& visit);

// What an update to `prices` would find in a file that holds a record too
// long to read (holds_record_too_long), whose row SQLite's search by key
// reads whole to compare keys with it: one pass over the rows in key order
// that reads no such record (nor one held as text) gives, in the order of
// the prices, the cards not there, those not sound and each change, and the
// first record in key order that is not sound, as count_collection would
// name it. It writes nothing. SQLITE_OK, or the failure.
int survey_prices(const Database& db, const std::vector<NewPrice>& prices, PriceUpdate& update);

// Every row of the price history of a file that `version` reads, oldest first;
// SQLITE_OK, or the failure.
int read_history(const Database& db, const CardFileVersion& version,
                 std::vector<PriceHistoryRow>& rows);

// The prices that an undo of the update of history row `target` puts back,
// read alone (batch_undo.cpp): SQLITE_MISMATCH when that is not the update
// undo_target finds.
int undo_prices(const Database& db, const CardFileVersion& version, std::int64_t target,
                std::vector<NewPrice>& prices, PriceUndo& undo);

// Adds a row of history under `edition` for a command that set the whole file
// (batch_wholesale.cpp), in its write transaction on a file of the current
// version: `before` and the totals counted now, and every card's prices,
// before as `prior` (sorted by key) has them, or as now for a card not there.
int add_wholesale_history(const Database& db, const std::string& edition,
                          const CollectionTotals& before, const std::vector<CardPrices>& prior);
