// The batch store's load: the cards of an input become the whole card file.

#include <algorithm>
#include <vector>

#include "store/batch_store.h"
#include "store/batch_store_impl.h"
#include "store/card_sql.h"
#include "store/price_rows.h"
#include "store/transaction.h"

namespace {

// The card file's page cache during a load, which writes each page once and
// in order: a small one serves it as well as a large one.
constexpr int kLoadCacheKiB = 1024;

// The rows go in in card-key order, so that the table's pages are written
// once each and lie in its order. Each entry is a card's key as a number,
// then its place in the input.
std::vector<std::uint64_t> key_order(const std::vector<CardRecord>& cards) {
  std::vector<std::uint64_t> by_key;
  by_key.reserve(cards.size());
  for (std::size_t i = 0; i < cards.size(); ++i) {
    by_key.push_back(std::uint64_t{key_number(cards[i].card_key())} << 32U | i);
  }
  std::sort(by_key.begin(), by_key.end());
  return by_key;
}

// The number of cards the file holds, into `cards`; SQLITE_ROW when counted.
int count_cards(const Database& db, sqlite3_int64& cards) {
  Statement count;
  int rc = count.prepare(db, card_sql::kCount);
  if (rc == SQLITE_OK) rc = count.step();
  if (rc == SQLITE_ROW) cards = count.column_int(0);
  return rc;
}

// Binds the rows `from` to `from + rows` of the key order to `insert`, each
// as three parameters: the key, the place in the input and the record. The
// cards outlive the step: SQLite reads their bytes where they are.
void bind_load_rows(Statement& insert, const std::vector<CardRecord>& cards,
                    const std::vector<std::uint64_t>& by_key, std::size_t from, std::size_t rows) {
  for (std::size_t row = 0; row < rows; ++row) {
    const std::size_t i = by_key[from + row] & 0xFFFFFFFFU;
    const int first = static_cast<int>(3 * row) + 1;
    const std::string_view key = cards[i].card_key();
    const std::string_view record = cards[i].bytes();
    sqlite3_bind_blob(insert.get(), first, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int64(insert.get(), first + 1, static_cast<sqlite3_int64>(i) + 1);
    sqlite3_bind_blob(insert.get(), first + 2, record.data(), static_cast<int>(record.size()),
                      SQLITE_STATIC);
  }
}

// Writes the cards into the load's private table in the key order, many
// rows a statement; SQLITE_OK, or the failure.
int insert_in_key_order(const Database& db, const std::vector<CardRecord>& cards,
                        const std::vector<std::uint64_t>& by_key) {
  Statement insert;
  std::size_t rows_bound = 0;  // the rows of the statement prepared
  for (std::size_t from = 0; from < by_key.size(); from += kLoadRowsAStatement) {
    const std::size_t rows = std::min(kLoadRowsAStatement, by_key.size() - from);
    if (rows != rows_bound) {
      const std::string sql = rows_sql(card_sql::kInsertLoad, "(?, ?, ?)", rows);
      if (const int rc = insert.prepare(db, sql.c_str()); rc != SQLITE_OK) return rc;
      rows_bound = rows;
    }
    bind_load_rows(insert, cards, by_key, from, rows);
    if (const int rc = insert.step(); rc != SQLITE_DONE) return rc;
    insert.rewind();  // every parameter is bound again
  }
  return SQLITE_OK;
}

}  // namespace

FileStatus BatchStore::load(std::vector<CardRecord> cards, bool replace, bool& held_cards) {
  return load(std::move(cards), replace, held_cards, "");
}

FileStatus BatchStore::load(std::vector<CardRecord> cards, bool replace, bool& held_cards,
                            const std::string& edition) {
  Database& db = impl_->db;
  held_cards = false;
  if (!db) return FileStatus::not_open();
  impl_->start();
  if (!impl_->may_write()) return FileStatus::permanent_error();
  std::vector<std::uint64_t> by_key = key_order(cards);
  bool emptied = false;
  bool upgraded = false;
  {
    const CacheSize batch(db, kLoadCacheKiB);
    Transaction transaction(db);
    if (!transaction.began()) return impl_->failed(transaction.begin_result());
    if (FileStatus s = impl_->sound_to_write(); s.is_failure()) return s;
    sqlite3_int64 held = 0;
    if (int rc = count_cards(db, held); rc != SQLITE_ROW) return impl_->abandon(rc);
    if (held > 0) {
      if (!replace) {
        held_cards = true;
        return FileStatus::ok();
      }
    }
    // What the cards were worth and their prices, for the load's row of history.
    CollectionTotals before;
    std::vector<CardPrices> prior;
    if (!edition.empty()) {
      if (FileStatus s = count_prices(*this, before, prior); s.is_failure()) return s;
    }
    if (held > 0) {
      if (int rc = db.exec(card_sql::kDeleteAll); rc != SQLITE_OK) return impl_->abandon(rc);
      emptied = true;
    }
    // A file of an older version becomes version 4 here, in the load's own
    // transaction, its old cards gone already; the last-name index is built
    // after the rows.
    int rc = impl_->upgrade(upgraded);
    if (rc != SQLITE_OK) return impl_->upgrade_failed(rc);
    if (rc = drop_last_name_index(db); rc == SQLITE_OK) rc = db.exec(card_sql::kMakeLoadTable);
    if (rc == SQLITE_OK) rc = insert_in_key_order(db, cards, by_key);
    if (rc != SQLITE_OK) return impl_->abandon(rc);
    // The private table holds them all now, in memory.
    std::vector<CardRecord>().swap(cards);
    std::vector<std::uint64_t>().swap(by_key);
    if (rc = db.exec(card_sql::kMoveLoad); rc == SQLITE_OK) {
      rc = create_last_name_index(db, kIndexSortKiB);
    }
    if (rc == SQLITE_OK && !edition.empty()) rc = add_wholesale_history(db, edition, before, prior);
    if (rc == SQLITE_OK) rc = transaction.commit();
    if (rc != SQLITE_OK) return impl_->abandon(rc);
  }
  // The old cards' pages are free now and the new ones lie among them.
  impl_->kept(upgraded || emptied);
  return FileStatus::ok();
}
