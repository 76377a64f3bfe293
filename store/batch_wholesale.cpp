// The rows of history of the commands that set the whole card file at once
// (a load into a file that is there, a restore): what they did to the value
// and the cost to complete, and to every card's prices.

#include <algorithm>

#include "store/batch_store.h"
#include "store/batch_store_impl.h"
#include "store/card_sql.h"
#include "store/price_rows.h"
#include "store/transaction.h"

namespace {

// The prices of `key` in `prior` (sorted by key), or null.
const CardPrices* prior_prices(const std::vector<CardPrices>& prior, std::string_view key) {
  // The search gives the first entry whose key is not below `key`, which may be another card's, so
  // the key is compared again before the entry is returned. It relies on the order in which
  // count_prices fills the list.
  const auto at =
      std::lower_bound(prior.begin(), prior.end(), key,
                       [](const CardPrices& p, std::string_view k) { return p.card_key() < k; });
  return at != prior.end() && at->card_key() == key ? &*at : nullptr;
}

// Every sound card counted into `after`, with its row of prices under `seq`.
int count_and_keep_prices(const Database& db, std::int64_t seq,
                          const std::vector<CardPrices>& prior, CollectionTotals& after) {
  Statement keep;
  int rc = keep.prepare(db, card_sql::kInsertCardPrice);
  if (rc != SQLITE_OK) return rc;
  // The sequence number is the same for every row, so it is bound once; the loop binds only what
  // differs from card to card.
  keep.bind_int(2, seq);
  Statement st;
  if (rc = st.prepare(db, current_card_file_version().from_key); rc != SQLITE_OK) return rc;
  st.bind_blob(1, std::string(card_layout::card_key.width, '\0'));
  RowRecord row;
  while ((rc = st.step()) == SQLITE_ROW) {
    row_record(st, row);
    if (row.fault != RecordFault::none) continue;  // counts nothing, and has no prices
    const CardRecord card = CardRecord::from_bytes(row.bytes);
    after.add(card);
    const CardPrices* was = prior_prices(prior, card.card_key());
    const std::uint64_t buy = digits_value(card.buy_price());
    const std::uint64_t sell = digits_value(card.sell_price());
    keep.bind_blob(1, card.card_key());
    // A card with no earlier prices gets its present ones as the old ones too, so its row shows no
    // change: a new card bought at 150 is kept as 150 and 150, one that stood at 120 before as 120
    // and 150.
    keep.bind_int(3, static_cast<sqlite3_int64>(was ? digits_value(was->buy_price()) : buy));
    keep.bind_int(4, static_cast<sqlite3_int64>(buy));
    keep.bind_int(5, static_cast<sqlite3_int64>(was ? digits_value(was->sell_price()) : sell));
    keep.bind_int(6, static_cast<sqlite3_int64>(sell));
    if (const int kept = keep.step(); kept != SQLITE_DONE) return kept;
    // SQLite refuses new bindings on a statement that has been stepped until it is reset, so this
    // comes before the next card's.
    keep.rewind();
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

}  // namespace

// Reads the cards as they stand now for the totals after, so it must run once the new cards are in
// the file, with `before` and `prior` taken ahead of that change.
int add_wholesale_history(const Database& db, const std::string& edition,
                          const CollectionTotals& before, const std::vector<CardPrices>& prior) {
  Statement next;
  int rc = next.prepare(db, card_sql::kNextHistorySeq);
  if (rc == SQLITE_OK) rc = next.step();
  // Anything but a row ends it here, SQLITE_DONE included, which the caller takes as a failure
  // since it is not SQLITE_OK.
  if (rc != SQLITE_ROW) return rc;
  const std::int64_t seq = next.column_int(0);
  CollectionTotals after;
  if (rc = count_and_keep_prices(db, seq, prior, after); rc != SQLITE_OK) return rc;
  Statement history;
  if (rc = history.prepare(db, card_sql::kInsertHistory); rc != SQLITE_OK) return rc;
  history.bind_text(1, edition);
  history.bind_int(2, static_cast<sqlite3_int64>(before.value));
  history.bind_int(3, static_cast<sqlite3_int64>(after.value));
  history.bind_int(4, static_cast<sqlite3_int64>(before.cost_to_complete));
  history.bind_int(5, static_cast<sqlite3_int64>(after.cost_to_complete));
  history.bind_int(6, seq);
  rc = history.step();
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

FileStatus count_prices(BatchStore& store, CollectionTotals& totals,
                        std::vector<CardPrices>& prices) {
  totals = CollectionTotals();
  prices.clear();
  return store.for_each(RecordOrder::card_key, [&](const StoredRecord& record) {
    // Left out here as in count_and_keep_prices, so that the totals before and after count by the
    // same rule.
    if (record.fault != RecordFault::none) return true;
    const CardRecord card = CardRecord::from_bytes(record.bytes);
    totals.add(card);
    prices.push_back({card.card_key(), card.buy_price(), card.sell_price()});
    return true;
  });
}

FileStatus BatchStore::record_wholesale(const std::string& edition, const CollectionTotals& before,
                                        const std::vector<CardPrices>& prior) {
  Database& db = impl_->db;
  if (!db) return FileStatus::not_open();
  impl_->start();
  if (!impl_->may_write()) return FileStatus::permanent_error();
  const CacheSize batch(db, kBatchCacheKiB);
  Transaction transaction(db);
  if (!transaction.began()) return impl_->failed(transaction.begin_result());
  if (FileStatus s = impl_->sound_to_write(); s.is_failure()) return s;
  bool upgraded = false;
  int rc = impl_->upgrade(upgraded);
  if (rc != SQLITE_OK) return impl_->upgrade_failed(rc);
  // The commit is tried only when all the history rows went in, and its result takes the same
  // path: a failure of either ends in abandon().
  if (rc = add_wholesale_history(db, edition, before, prior); rc == SQLITE_OK) {
    rc = transaction.commit();
  }
  if (rc != SQLITE_OK) return impl_->abandon(rc);
  // Reported only after the commit, because the upgrade belongs to the same transaction as the
  // rows.
  impl_->kept(upgraded);
  return FileStatus::ok();
}
