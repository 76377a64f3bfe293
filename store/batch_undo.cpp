// The undo of a price update: which update it puts back, and the prices it
// puts back, read from the prices that update kept of every card.

#include <algorithm>
#include <array>

#include "shell/number_pattern.h"
#include "store/batch_store.h"
#include "store/batch_store_impl.h"
#include "store/card_sql.h"
#include "store/key_lookup.h"
#include "store/price_rows.h"
#include "store/transaction.h"

namespace {

constexpr std::array<std::pair<HistoryKind, std::string_view>, 4> kPrefixes{{
    {HistoryKind::load, "load of "},
    {HistoryKind::load_replace, "load --replace of "},
    {HistoryKind::restore, "restore of "},
    {HistoryKind::undo, "undo of "},
}};

// The prices of `key` as they are now, into `now`; SQLITE_ROW when the card
// is there and sound, SQLITE_NOTFOUND when it is damaged, SQLITE_DONE when
// it is not there.
int prices_now(KeyLookup& lookup, const CardFileVersion& version, std::string_view key,
               CardPrices& now) {
  const int rc = lookup.find(key);
  if (rc != SQLITE_ROW) return rc;
  RowRecord row;
  row_record(lookup.row(), row, version);
  if (row.fault != RecordFault::none) {
    lookup.reset();
    return SQLITE_NOTFOUND;
  }
  const CardRecord card = CardRecord::from_bytes(row.bytes);
  now = {card.card_key(), card.buy_price(), card.sell_price()};
  lookup.reset();
  return SQLITE_ROW;
}

}  // namespace

std::string_view history_prefix(HistoryKind kind) {
  for (const auto& [k, prefix] : kPrefixes) {
    if (k == kind) return prefix;
  }
  return "";
}

HistoryKind history_kind(std::string_view edition) {
  for (const auto& [kind, prefix] : kPrefixes) {
    if (edition.starts_with(prefix)) return kind;
  }
  return HistoryKind::price_update;
}

std::optional<std::size_t> undo_target(const std::vector<PriceHistoryRow>& rows) {
  std::size_t undone = 0;  // undos met, newest first, that have not met their update yet
  for (std::size_t i = rows.size(); i-- > 0;) {
    const HistoryKind kind = history_kind(rows[i].edition);
    if (kind == HistoryKind::undo) ++undone;
    if (kind != HistoryKind::price_update) continue;
    if (undone == 0) return i;
    --undone;
  }
  return std::nullopt;
}

int undo_prices(const Database& db, const CardFileVersion& version, std::int64_t target,
                std::vector<NewPrice>& prices, PriceUndo& undo) {
  std::vector<PriceHistoryRow> rows;
  if (const int rc = read_history(db, version, rows); rc != SQLITE_OK) return rc;
  const std::optional<std::size_t> found = undo_target(rows);
  if (!found || rows[*found].seq != target) return SQLITE_MISMATCH;
  if (!version.keeps_card_prices) return SQLITE_OK;
  Statement has;
  int rc = has.prepare(db, card_sql::kUpdateHasPrices);
  if (rc == SQLITE_OK) has.bind_int(1, target);
  if (rc == SQLITE_OK) rc = has.step();
  if (rc != SQLITE_ROW) return rc;
  undo.kept_prices = has.column_int(0) == 1;
  // In a file that holds a record too long to read, each card is found by a
  // pass over the rows: a search by key would read that record's row whole.
  KeyLookup lookup;
  if (rc = lookup.prepare(db, version, holds_record_too_long(db)); rc != SQLITE_OK) return rc;
  Statement changes;
  if (rc = changes.prepare(db, card_sql::kUpdateChanges); rc != SQLITE_OK) return rc;
  changes.bind_int(1, target);
  while ((rc = changes.step()) == SQLITE_ROW) {
    const std::string key(changes.column_blob(0));
    const auto price = [&](int column) {
      const sqlite3_int64 v = std::clamp<sqlite3_int64>(changes.column_int(column), 0, 999999);
      return to_digits(static_cast<std::uint64_t>(v), 6);
    };
    CardPrices now;
    const int there = prices_now(lookup, version, key, now);
    if (there == SQLITE_DONE) continue;  // removed since by a load
    if (there == SQLITE_NOTFOUND) {
      // Left to the update, which refuses a damaged record by its key.
      prices.push_back({key, price(1), price(3)});
      continue;
    }
    if (there != SQLITE_ROW) return there;
    if (now.buy_price() == price(2) && now.sell_price() == price(4)) {
      prices.push_back({key, price(1), price(3)});
    } else {
      undo.repriced_since.push_back(now);
    }
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

FileStatus BatchStore::plan_price_undo(std::int64_t target, std::vector<NewPrice>& prices,
                                       PriceUndo& undo) {
  Database& db = impl_->db;
  prices.clear();
  undo = PriceUndo();
  if (!db) return FileStatus::not_open();
  impl_->start();
  Transaction read(db, "BEGIN");
  if (!read.began()) return impl_->failed(read.begin_result());
  const int rc = undo_prices(db, *impl_->reads, target, prices, undo);
  if (rc == SQLITE_MISMATCH) return FileStatus::other_failure();
  if (rc != SQLITE_OK) return impl_->abandon(rc);
  if (const int kept = read.commit(); kept != SQLITE_OK) return impl_->abandon(kept);
  return FileStatus::ok();
}
