// The undo of a price update: which update it puts back, and the prices it
// puts back, read from the prices that update kept of every card.

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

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

// The prices of a card as they are now. In a file that holds a record too
// long to read, SQLite's search by key would read that record's row whole:
// there every card's prices come from one pass over the rows that reads no
// such record (nor one held as text), and are looked up in it.
class PricesNow {
 public:
  int prepare(const Database& db, const CardFileVersion& version) {
    version_ = &version;
    by_pass_ = version.from_key_without_text != nullptr && holds_record_too_long(db);
    return by_pass_ ? read_all(db) : lookup_.prepare(db, version);
  }

  // The prices of `key` into `now`; SQLITE_ROW when the card is there and
  // sound, SQLITE_NOTFOUND when it is damaged, SQLITE_DONE when it is not
  // there.
  int find(std::string_view key, CardPrices& now) {
    if (by_pass_) return find_read(key, now);
    const int rc = lookup_.find(key);
    if (rc != SQLITE_ROW) return rc;
    RowRecord row;
    row_record(lookup_.row(), row, *version_);
    const bool sound = row.fault == RecordFault::none;
    if (sound) now = prices_of(CardRecord::from_bytes(row.bytes));
    lookup_.reset();
    return sound ? SQLITE_ROW : SQLITE_NOTFOUND;
  }

 private:
  // A card read by the pass: its key as a number, then 1 when it is held
  // under a key held as anything but bytes (a search by key finds the one
  // held as bytes first); its prices when it is sound.
  struct Read {
    std::uint64_t order;
    std::optional<CardPrices> prices;
  };

  static CardPrices prices_of(const CardRecord& card) {
    return {card.card_key(), card.buy_price(), card.sell_price()};
  }

  int read_all(const Database& db) {
    const int rc = pass_reading_no_long_record(
        db, *version_, [this](const Statement& /*st*/, const RowRecord& row) {
          if (row.key.size() != card_layout::card_key.width) return;
          Read read{std::uint64_t{key_number(row.key)} << 1U | (row.key_type == "blob" ? 0U : 1U),
                    std::nullopt};
          if (row.fault == RecordFault::none) {
            read.prices = prices_of(CardRecord::from_bytes(row.bytes));
          }
          read_.push_back(read);
        });
    std::sort(read_.begin(), read_.end(),
              [](const Read& a, const Read& b) { return a.order < b.order; });
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  int find_read(std::string_view key, CardPrices& now) const {
    const std::uint64_t order = std::uint64_t{key_number(key)} << 1U;
    const auto p = std::lower_bound(read_.begin(), read_.end(), order,
                                    [](const Read& r, std::uint64_t o) { return r.order < o; });
    if (p == read_.end() || p->order >> 1U != order >> 1U) return SQLITE_DONE;
    if (!p->prices) return SQLITE_NOTFOUND;
    now = *p->prices;
    return SQLITE_ROW;
  }

  const CardFileVersion* version_ = nullptr;
  bool by_pass_ = false;
  KeyLookup lookup_;
  std::vector<Read> read_;  // by `order`
};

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
  PricesNow prices_now;
  if (rc = prices_now.prepare(db, version); rc != SQLITE_OK) return rc;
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
    const int there = prices_now.find(key, now);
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
