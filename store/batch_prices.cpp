// The batch store's price update: new prices for the listed cards, with a
// row of history and every card's prices, in one write transaction.

#include <algorithm>
#include <array>

#include "store/batch_store.h"
#include "store/batch_store_impl.h"
#include "store/card_sql.h"
#include "store/key_lookup.h"
#include "store/price_rows.h"
#include "store/transaction.h"

namespace {

// Below this many prices the index is changed row by row whatever the size.
constexpr std::size_t kRebuildIndexAtCards = 1000;

// A card with its new prices.
CardRecord repriced(const CardRecord& before, const NewPrice& price) {
  CardRecord after = before;
  after.set_buy_price(price.buy_price);
  after.set_sell_price(price.sell_price);
  return after;
}

// Nothing is kept unless every card is there and sound and a price changes.
bool to_keep(const PriceUpdate& update) {
  return update.missing.empty() && update.unsound.empty() && !update.changes.empty();
}

// A file that holds a record too long to read is never written (the count
// of the whole file names that record), and SQLite's search by key would
// read its row whole: what the update would find comes from one pass that
// reads no such record, and the update stops there, as it would after the
// count. SQLite's result.
int survey_for_update(const Database& db, const std::vector<NewPrice>& prices,
                      PriceUpdate& update) {
  const int rc = survey_prices(db, prices, update);
  if (!to_keep(update)) update.damaged.reset();
  return rc;
}

// The steps of one price update inside its write transaction, each giving
// SQLite's result. Made after the transaction's guard, so that its
// statements are finalised before a rollback.
class PriceRun {
 public:
  PriceRun(const Database& db, const std::vector<NewPrice>& prices, bool commit,
           PriceUpdate& update)
      : db_(db), prices_(prices), commit_(commit), update_(update) {}

  // An update to be kept writes each card's prices as it goes, under the
  // number its row of history will have. An update that is not kept after
  // all undoes them with the rest.
  int start() {
    if (!commit_) return SQLITE_OK;
    Statement next;
    int rc = next.prepare(db_, card_sql::kNextHistorySeq);
    if (rc == SQLITE_OK) rc = next.step();
    if (rc != SQLITE_ROW) return rc;
    seq_ = next.column_int(0);
    keep_changed_.emplace(db_, seq_);
    rc = keep_unchanged_.prepare(db_, card_sql::kInsertUnchangedCardPrice);
    if (rc == SQLITE_OK) keep_unchanged_.bind_int(2, seq_);
    return rc;
  }

  // The last-name index holds the prices too. When they change for a good
  // part of the file, building it again after the rows costs less than
  // changing it row by row (in the same transaction, undone with it).
  int drop_index_for_many() {
    Statement count;
    int rc = count.prepare(db_, card_sql::kCount);
    if (rc == SQLITE_OK) rc = count.step();
    if (rc != SQLITE_ROW) return rc;
    const auto cards = static_cast<std::size_t>(std::max<sqlite3_int64>(count.column_int(0), 0));
    count = Statement();
    if (prices_.size() < kRebuildIndexAtCards || prices_.size() * 4 < cards) return SQLITE_OK;
    index_dropped_ = true;
    return drop_last_name_index(db_);
  }

  // Every price, in card-key order whatever the guide's, so that the table
  // and the rows of card prices are walked in their own order: in the
  // guide's order the rows of each statement of card prices lie on pages far
  // apart, each copied to a statement journal on disk (119 MB for a shuffled
  // guide of 26,973 cards). What the update found is then put back in the
  // order of the prices.
  int reprice_all() {
    Rewrite rewrite(db_);
    if (const int rc = rewrite.prepare(); rc != SQLITE_OK) return rc;
    for (const std::uint64_t entry : key_order()) {
      if (const int rc = reprice(rewrite, entry & 0xFFFFFFFFU); rc != SQLITE_OK) return rc;
    }
    in_price_order();
    return keep_changed_ ? keep_changed_->flush() : SQLITE_OK;
  }

  bool to_keep() const { return ::to_keep(update_); }

  // The index again, beside the rows changed so far (which the cache holds
  // until the commit), and the totals of the whole file before and after.
  int count() {
    if (index_dropped_) {
      if (const int rc = create_last_name_index(db_, kIndexSortKiB); rc != SQLITE_OK) return rc;
    }
    const int rc = count_collection(db_, update_.changes, update_.before, update_.after,
                                    update_.damaged, commit_ ? &keep_unchanged_ : nullptr);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  // The update's row of history, for `edition`, on `date` when given.
  int add_history(const std::string& edition, const std::string& date) {
    Statement history;
    int rc = history.prepare(
        db_, date.empty() ? card_sql::kInsertHistory : card_sql::kInsertHistoryOnDate);
    if (rc == SQLITE_OK) {
      history.bind_text(1, edition);
      if (!date.empty()) history.bind_text(7, date);
      history.bind_int(2, static_cast<sqlite3_int64>(update_.before.value));
      history.bind_int(3, static_cast<sqlite3_int64>(update_.after.value));
      history.bind_int(4, static_cast<sqlite3_int64>(update_.before.cost_to_complete));
      history.bind_int(5, static_cast<sqlite3_int64>(update_.after.cost_to_complete));
      history.bind_int(6, seq_);
      rc = history.step();
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

 private:
  // The statements that set one card's prices, in the order they go in.
  struct Rewrite {
    explicit Rewrite(const Database& db) : function(db, repricing) {}
    int prepare() {
      const Database& db = function.database();
      int rc = function.result();
      if (rc == SQLITE_OK) rc = rewrite_prices.prepare(db, card_sql::kReprice);
      if (rc == SQLITE_OK) rc = read.prepare(db);
      if (rc == SQLITE_OK) rc = write.prepare(db, card_sql::kRewrite);
      return rc;
    }
    Repricing repricing;
    const RepriceFunction function;
    // Declared after the function, so finalised before it goes.
    Statement rewrite_prices;
    KeyLookup read;
    Statement write;
    RowRecord row;
    std::array<char, 12> new_prices{};
  };

  // Each price's key as a number, then its place among the prices, sorted.
  std::vector<std::uint64_t> key_order() const {
    std::vector<std::uint64_t> by_key;
    by_key.reserve(prices_.size());
    for (std::size_t i = 0; i < prices_.size(); ++i) {
      by_key.push_back(std::uint64_t{key_number(prices_[i].card_key)} << 32U | i);
    }
    std::sort(by_key.begin(), by_key.end());
    return by_key;
  }
  void in_price_order();

  int reprice(Rewrite& rewrite, std::size_t i);
  int reprice_one_by_one(Rewrite& rewrite, std::size_t i);
  int note_change(std::size_t i, const CardRecord& before, const CardRecord& after);

  const Database& db_;
  const std::vector<NewPrice>& prices_;
  bool commit_;
  PriceUpdate& update_;
  std::vector<std::uint32_t> changed_at_;  // the place among the prices of each change
  std::int64_t seq_ = 0;
  std::optional<ChangedPrices> keep_changed_;
  Statement keep_unchanged_;
  bool index_dropped_ = false;
};

// Most cards: found, sound and changed by the one statement.
int PriceRun::reprice(Rewrite& rewrite, std::size_t i) {
  const NewPrice& price = prices_[i];
  const std::string_view key = price.card_key;
  const std::string_view buy = price.buy_price;
  const std::string_view sell = price.sell_price;
  std::copy(buy.begin(), buy.end(), rewrite.new_prices.begin());
  std::copy(sell.begin(), sell.end(), rewrite.new_prices.begin() + 6);
  Repricing& repricing = rewrite.repricing;
  repricing.buy_price = buy;
  repricing.sell_price = sell;
  repricing.called = false;
  Statement& st = rewrite.rewrite_prices;
  sqlite3_bind_blob(st.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  sqlite3_bind_blob(st.get(), 2, rewrite.new_prices.data(),
                    static_cast<int>(rewrite.new_prices.size()), SQLITE_STATIC);
  const int rc = st.step();
  st.rewind();
  if (rc != SQLITE_DONE) return rc;
  if (!repricing.called || sqlite3_changes(db_.get()) != 1) return reprice_one_by_one(rewrite, i);
  if (!repricing.sound) {
    // Written back as it was; the update is not kept.
    update_.unsound.push_back(i);
    return SQLITE_OK;
  }
  return note_change(i, repricing.before, repriced(repricing.before, price));
}

// The changes, the missing and the unsound cards in the order of the prices.
void PriceRun::in_price_order() {
  std::sort(update_.missing.begin(), update_.missing.end());
  std::sort(update_.unsound.begin(), update_.unsound.end());
  std::vector<std::uint64_t> by_place;  // the place among the prices, then among the changes
  by_place.reserve(changed_at_.size());
  for (std::size_t c = 0; c < changed_at_.size(); ++c) {
    by_place.push_back(std::uint64_t{changed_at_[c]} << 32U | c);
  }
  std::vector<std::uint32_t>().swap(changed_at_);
  std::sort(by_place.begin(), by_place.end());
  std::vector<PriceUpdate::Change> changes;
  changes.reserve(by_place.size());
  for (const std::uint64_t entry : by_place)
    changes.push_back(update_.changes[entry & 0xFFFFFFFFU]);
  update_.changes.swap(changes);
}

// The rest, one statement at a time: a card that is not there, whose prices
// stay as they are, or whose key is held as text.
int PriceRun::reprice_one_by_one(Rewrite& rewrite, std::size_t i) {
  const NewPrice& price = prices_[i];
  KeyLookup& read = rewrite.read;
  int rc = read.find(price.card_key);
  if (rc == SQLITE_DONE) {
    update_.missing.push_back(i);
    read.reset();
    return SQLITE_OK;
  }
  if (rc != SQLITE_ROW) return rc;
  row_record(read.row(), rewrite.row);
  if (rewrite.row.fault != RecordFault::none) {
    update_.unsound.push_back(i);
    read.reset();
    return SQLITE_OK;
  }
  const CardRecord before = CardRecord::from_bytes(rewrite.row.bytes);
  read.reset();
  if (before.buy_price() == price.buy_price && before.sell_price() == price.sell_price) {
    return SQLITE_OK;
  }
  const CardRecord after = repriced(before, price);
  bind_in_place(rewrite.write, after);
  if (rc = rewrite.write.step(); rc != SQLITE_DONE) return rc;
  rewrite.write.rewind();  // both parameters are bound again
  return note_change(i, before, after);
}

// The change of the card of price `i` noted: in the rows of card prices
// when it is kept, and in the update's list.
int PriceRun::note_change(std::size_t i, const CardRecord& before, const CardRecord& after) {
  if (commit_) {
    const int added = keep_changed_->add(
        before.card_key(), digits_value(before.buy_price()), digits_value(after.buy_price()),
        digits_value(before.sell_price()), digits_value(after.sell_price()));
    if (added != SQLITE_OK) return added;
  }
  update_.changes.push_back({{before.card_key(), before.buy_price(), before.sell_price()},
                             {after.card_key(), after.buy_price(), after.sell_price()}});
  changed_at_.push_back(static_cast<std::uint32_t>(i));
  return SQLITE_OK;
}

}  // namespace

FileStatus BatchStore::update_prices(const std::vector<NewPrice>& prices,
                                     const std::string& edition, bool commit, PriceUpdate& update,
                                     const std::string& date) {
  const FileStatus made = make_price_update(prices, edition, commit, update, date);
  if (made.is_failure() || !update.ready) return made;
  return keep_price_update(update);
}

FileStatus BatchStore::make_price_update(const std::vector<NewPrice>& prices,
                                         const std::string& edition, bool commit,
                                         PriceUpdate& update, const std::string& date) {
  return make_update(prices, {}, edition, date, commit, update);
}

FileStatus BatchStore::make_price_undo(std::int64_t target, const std::string& edition, bool commit,
                                       PriceUndo& undo, PriceUpdate& update) {
  undo = PriceUndo();
  const auto choose = [&](std::vector<NewPrice>& prices) {
    // Under the write lock, after the upgrade: the file is of the current version.
    const int rc = undo_prices(impl_->db, current_card_file_version(), target, prices, undo);
    if (rc == SQLITE_MISMATCH) {
      impl_->message = "another program changed the price history meanwhile; run the command again";
    }
    return rc;
  };
  return make_update({}, choose, edition, "", commit, update);
}

FileStatus BatchStore::make_update(const std::vector<NewPrice>& given,
                                   const std::function<int(std::vector<NewPrice>&)>& choose,
                                   const std::string& edition, const std::string& date, bool commit,
                                   PriceUpdate& update) {
  Database& db = impl_->db;
  update = PriceUpdate();
  impl_->held.reset();
  if (!db) return FileStatus::not_open();
  impl_->start();
  if (!impl_->may_write()) return FileStatus::permanent_error();
  auto held = std::make_unique<Impl::HeldUpdate>(db);
  if (!held->transaction.began()) return impl_->failed(held->transaction.begin_result());
  if (FileStatus s = impl_->sound_to_write(); s.is_failure()) return s;
  // A file of an older version becomes version 4 in the update's own
  // transaction, and stays as it was unless the update is kept.
  if (int rc = impl_->upgrade(held->upgraded); rc != SQLITE_OK) return impl_->upgrade_failed(rc);
  std::vector<NewPrice> chosen;
  if (choose) {
    if (const int rc = choose(chosen); rc == SQLITE_MISMATCH) {
      return FileStatus::other_failure();
    } else if (rc != SQLITE_OK) {
      return impl_->abandon(rc);
    }
  }
  const std::vector<NewPrice>& prices = choose ? chosen : given;
  if (holds_record_too_long(db)) {
    if (const int rc = survey_for_update(db, prices, update); rc != SQLITE_OK) {
      return impl_->abandon(rc);
    }
    return FileStatus::ok();
  }
  PriceRun run(db, prices, commit, update);
  int rc = run.start();
  if (rc == SQLITE_OK) rc = run.drop_index_for_many();
  if (rc == SQLITE_OK) rc = run.reprice_all();
  if (rc != SQLITE_OK) return impl_->abandon(rc);
  if (!run.to_keep()) return FileStatus::ok();
  if (rc = run.count(); rc != SQLITE_OK) return impl_->abandon(rc);
  if (!commit || update.damaged) return FileStatus::ok();
  if (rc = run.add_history(edition, date); rc != SQLITE_OK) return impl_->abandon(rc);
  update.ready = true;
  impl_->held = std::move(held);
  return FileStatus::ok();
}

FileStatus BatchStore::keep_price_update(PriceUpdate& update) {
  const std::unique_ptr<Impl::HeldUpdate> held = std::move(impl_->held);
  if (held == nullptr || !update.ready) return FileStatus::not_open();
  update.ready = false;
  if (int rc = held->transaction.commit(); rc != SQLITE_OK) return impl_->abandon(rc);
  update.recorded = true;
  impl_->kept(held->upgraded);  // in the update's page cache
  return FileStatus::ok();
}

void BatchStore::drop_price_update() { impl_->held.reset(); }
