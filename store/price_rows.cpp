#include "store/price_rows.h"

#include <algorithm>
#include <string>

#include "store/card_sql.h"

// Binds the key of `card` to parameter 1 and its record to parameter 2, as
// bind_parts does, where they are: `card` outlives the step.
void bind_in_place(Statement& st, const CardRecord& card) {
  const std::string_view key = card.card_key();
  const std::string_view record = card.bytes();
  sqlite3_bind_blob(st.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  sqlite3_bind_blob(st.get(), 2, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
}

int ChangedPrices::flush() {
  if (count_ == 0) return SQLITE_OK;
  if (count_ != rows_bound_) {
    const std::string sql = rows_sql(card_sql::kInsertCardPrices, "(?, ?, ?, ?, ?, ?)", count_);
    if (const int rc = insert_.prepare(db_, sql.c_str()); rc != SQLITE_OK) return rc;
    rows_bound_ = count_;
  }
  for (std::size_t i = 0; i < count_; ++i) {
    const Row& row = rows_[i];
    const int first = static_cast<int>(6 * i) + 1;
    const std::string_view key = row.key;  // held here past the step
    sqlite3_bind_blob(insert_.get(), first, key.data(), static_cast<int>(key.size()),
                      SQLITE_STATIC);
    insert_.bind_int(first + 1, seq_);
    insert_.bind_int(first + 2, static_cast<sqlite3_int64>(row.buy_before));
    insert_.bind_int(first + 3, static_cast<sqlite3_int64>(row.buy_after));
    insert_.bind_int(first + 4, static_cast<sqlite3_int64>(row.sell_before));
    insert_.bind_int(first + 5, static_cast<sqlite3_int64>(row.sell_after));
  }
  count_ = 0;
  const int rc = insert_.step();
  insert_.rewind();  // every parameter is bound again
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

namespace {

// vurn_reprice(record): the record with the new prices of the Repricing that
// is the function's own data. A record that is not sound is answered as it
// is, and the Repricing says so.
void reprice(sqlite3_context* context, int /*count*/, sqlite3_value** values) {
  auto& repricing = *static_cast<Repricing*>(sqlite3_user_data(context));
  sqlite3_value* record = values[0];
  repricing.called = true;
  // How SQLite holds the value is asked before its bytes, which may convert it.
  repricing.sound = false;
  if (sqlite3_value_type(record) == SQLITE_BLOB) {
    const std::string_view bytes = value_bytes(record);
    repricing.sound = record_fault(bytes, true) == RecordFault::none;
    if (repricing.sound) repricing.before = CardRecord::from_bytes(bytes);
  }
  if (!repricing.sound) {
    sqlite3_result_value(context, record);
    return;
  }
  CardRecord after = repricing.before;
  after.set_buy_price(repricing.buy_price);
  after.set_sell_price(repricing.sell_price);
  const std::string_view bytes = after.bytes();
  sqlite3_result_blob(context, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

}  // namespace

RepriceFunction::RepriceFunction(const Database& db, Repricing& repricing) : db_(db) {
  rc_ = sqlite3_create_function_v2(db_.get(), kName, 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, &repricing,
                                   reprice, nullptr, nullptr, nullptr);
}

RepriceFunction::~RepriceFunction() {
  sqlite3_create_function_v2(db_.get(), kName, 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                             nullptr);
}

namespace {

// The changed cards by key number, each with its first change: the sorted
// list that the count of the whole file walks beside its own order.
std::vector<std::pair<std::uint32_t, std::size_t>> changed_by_key(
    const std::vector<PriceUpdate::Change>& changes) {
  std::vector<std::pair<std::uint32_t, std::size_t>> changed;
  changed.reserve(changes.size());
  for (std::size_t i = 0; i < changes.size(); ++i) {
    changed.emplace_back(key_number(changes[i].before.card_key()), i);
  }
  std::sort(changed.begin(), changed.end());
  return changed;
}

}  // namespace

int count_collection(const Database& db, const std::vector<PriceUpdate::Change>& changes,
                     CollectionTotals& before, CollectionTotals& after,
                     std::optional<DamagedRecord>& damaged, Statement* keep) {
  const auto changed = changed_by_key(changes);
  auto next_changed = changed.begin();
  Statement st;
  int rc = st.prepare(db, current_card_file_version().from_key);  // the order the table is in
  if (rc != SQLITE_OK) return rc;
  st.bind_blob(1, std::string(card_layout::card_key.width, '\0'));
  RowRecord row;
  while ((rc = st.step()) == SQLITE_ROW) {
    row_record(st, row);
    if (row.fault != RecordFault::none) {
      damaged = damaged_record(row_seq(st), row);
      return SQLITE_DONE;
    }
    const CardRecord card = CardRecord::from_bytes(row.bytes);
    CardFigures figures(card);
    after.add(card, figures);
    const std::uint32_t key = key_number(card.card_key());
    while (next_changed != changed.end() && next_changed->first < key) ++next_changed;
    if (next_changed != changed.end() && next_changed->first == key) {
      const CardPrices& old = changes[next_changed->second].before;
      figures.buy_price = digits_value(old.buy_price());
      figures.sell_price = digits_value(old.sell_price());
    } else if (keep != nullptr) {
      keep->bind_blob(1, card.card_key());
      keep->bind_int(3, static_cast<sqlite3_int64>(figures.buy_price));
      keep->bind_int(4, static_cast<sqlite3_int64>(figures.sell_price));
      if (const int rc_kept = keep->step(); rc_kept != SQLITE_DONE) return rc_kept;
      keep->rewind();
    }
    before.add(card, figures);
  }
  return rc;
}

namespace {

// The prices of `card` as `price` sets them, as a change when they differ.
std::optional<PriceUpdate::Change> change_of(const CardRecord& card, const NewPrice& price) {
  if (card.buy_price() == price.buy_price && card.sell_price() == price.sell_price) return {};
  return PriceUpdate::Change{{card.card_key(), card.buy_price(), card.sell_price()},
                             {card.card_key(), price.buy_price, price.sell_price}};
}

}  // namespace

int pass_reading_no_long_record(
    const Database& db, const CardFileVersion& version,
    const std::function<void(const Statement&, const RowRecord&)>& visit) {
  Statement st;
  int rc = st.prepare(db, version.from_key_without_text);
  if (rc != SQLITE_OK) return rc;
  st.bind_blob(1, std::string(card_layout::card_key.width, '\0'));
  RowRecord row;
  while ((rc = st.step()) == SQLITE_ROW) {
    row_record(st, row, version);
    visit(st, row);
  }
  return rc;
}

int survey_prices(const Database& db, const std::vector<NewPrice>& prices, PriceUpdate& update) {
  std::vector<std::uint64_t> by_key;  // key number << 32 | the place among the prices
  by_key.reserve(prices.size());
  for (std::size_t i = 0; i < prices.size(); ++i) {
    by_key.push_back(std::uint64_t{key_number(prices[i].card_key)} << 32U | i);
  }
  std::sort(by_key.begin(), by_key.end());
  std::vector<char> found(prices.size(), 0);  // 1 there and sound, 2 there and not sound
  std::vector<std::optional<PriceUpdate::Change>> changes(prices.size());
  const auto visit = [&](const Statement& st, const RowRecord& row) {
    if (row.fault != RecordFault::none && !update.damaged) {
      update.damaged = damaged_record(row_seq(st), row);
    }
    if (row.key.size() != card_layout::card_key.width) return;
    const std::uint64_t key = key_number(row.key);
    for (auto p = std::lower_bound(by_key.begin(), by_key.end(), key << 32U);
         p != by_key.end() && *p >> 32U == key; ++p) {
      const std::size_t i = *p & 0xFFFFFFFFU;
      found[i] = row.fault == RecordFault::none ? 1 : 2;
      if (found[i] == 1) changes[i] = change_of(CardRecord::from_bytes(row.bytes), prices[i]);
    }
  };
  const int rc = pass_reading_no_long_record(db, current_card_file_version(), visit);
  if (rc != SQLITE_DONE) return rc;
  for (std::size_t i = 0; i < prices.size(); ++i) {
    if (found[i] == 0) update.missing.push_back(i);
    if (found[i] == 2) update.unsound.push_back(i);
    if (changes[i]) update.changes.push_back(*changes[i]);
  }
  return SQLITE_OK;
}
