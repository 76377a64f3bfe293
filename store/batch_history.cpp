// The batch store's reads of the price history: every update, and one card's
// prices over them.

#include "store/batch_store.h"
#include "store/batch_store_impl.h"
#include "store/card_sql.h"
#include "store/key_lookup.h"
#include "store/price_rows.h"
#include "store/transaction.h"

// Appends to `rows` without clearing it, and gives SQLITE_OK once the last row is read. After a
// failure part-way the rows read so far stay in `rows`.
int read_history(const Database& db, const CardFileVersion& version,
                 std::vector<PriceHistoryRow>& rows) {
  Statement st;
  int rc = SQLITE_OK;
  // A version with no such query goes straight to the read. Otherwise the query must give a row
  // first: SQLITE_DONE from it means no history, which is a success with no rows, not an error.
  if (const char* has_history = version.has_history; has_history != nullptr) {
    // The first files of version 1 have no history yet.
    rc = st.prepare(db, has_history);
    if (rc == SQLITE_OK) rc = st.step();
    if (rc == SQLITE_DONE) return SQLITE_OK;
    if (rc != SQLITE_ROW) return rc;
  }
  rc = st.prepare(db, card_sql::kHistory);
  if (rc != SQLITE_OK) return rc;
  // A negative amount is taken as 0. Cast as it is, -1 would become 18446744073709551615.
  const auto amount = [&](int column) {
    const sqlite3_int64 v = st.column_int(column);
    return v < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(v);
  };
  while ((rc = st.step()) == SQLITE_ROW) {
    // The texts are copied, since SQLite keeps a row's text only until the next step.
    rows.push_back({st.column_int(0), std::string(st.column_text(1)),
                    std::string(st.column_text(2)), amount(3), amount(4), amount(5), amount(6),
                    st.column_int(7) == 1});
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

FileStatus BatchStore::price_history(std::vector<PriceHistoryRow>& rows) {
  Database& db = impl_->db;
  rows.clear();
  if (!db) return FileStatus::not_open();
  impl_->start();
  const int rc = read_history(db, *impl_->reads, rows);
  return rc == SQLITE_OK ? FileStatus::ok() : impl_->failed(rc);
}

namespace {

// The reads of card_price_history, in its read transaction.
int read_card_prices(const Database& db, const CardFileVersion& version, std::string_view card_key,
                     CardPriceHistory& history) {
  {
    KeyLookup lookup;
    int rc = lookup.prepare(db, version);
    if (rc == SQLITE_OK) rc = lookup.find(card_key);
    // SQLITE_DONE means that no card has this key. It goes back as it is, and the caller takes it
    // for success with `card` and `damaged` both empty.
    if (rc != SQLITE_ROW) return rc;
    const Statement& read = lookup.row();
    RowRecord row;
    row_record(read, row, version);
    // An unsound record ends the read here: its prices are not looked up, and `kept` stays false.
    if (row.fault != RecordFault::none) {
      history.damaged = damaged_record(row_seq(read), row);
      return SQLITE_DONE;
    }
    history.card = CardRecord::from_bytes(row.bytes);
  }
  history.kept = version.keeps_card_prices;
  // `kept` lets the caller tell a file that holds no card prices from a card that has none yet.
  if (!history.kept) return SQLITE_DONE;
  Statement st;
  int rc = st.prepare(db, card_sql::kCardPrices);
  if (rc != SQLITE_OK) return rc;
  st.bind_blob(1, card_key);
  const auto price = [&](int column) {
    const sqlite3_int64 v = st.column_int(column);
    return v < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(v);
  };
  while ((rc = st.step()) == SQLITE_ROW) {
    history.rows.push_back({st.column_int(0), std::string(st.column_text(1)),
                            std::string(st.column_text(2)), price(3), price(4), price(5), price(6),
                            st.column_int(7) == 1});
  }
  return rc;
}

}  // namespace

FileStatus BatchStore::card_price_history(std::string_view card_key, CardPriceHistory& history) {
  Database& db = impl_->db;
  // Emptied before the first check, so that a failure never leaves an earlier card's answer
  // behind.
  history = CardPriceHistory();
  if (!db) return FileStatus::not_open();
  impl_->start();
  // One read transaction, so that the card and its prices agree.
  Transaction read(db, "BEGIN");
  if (!read.began()) return impl_->failed(read.begin_result());
  // SQLITE_DONE, not SQLITE_OK, is the good end here, whether or not a card was found.
  if (int rc = read_card_prices(db, *impl_->reads, card_key, history); rc != SQLITE_DONE) {
    return impl_->abandon(rc);
  }
  if (int rc = read.commit(); rc != SQLITE_OK) return impl_->abandon(rc);
  return FileStatus::ok();
}
