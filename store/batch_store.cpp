#include "store/batch_store.h"

#include <algorithm>
#include <array>

#include "store/card_database.h"
#include "store/card_file_diagnosis.h"
#include "store/card_sql.h"
#include "store/key_lookup.h"
#include "store/transaction.h"
#include "store/write_guard.h"

struct BatchStore::Impl {
  Database db;  // declared before any statement, which goes first

  // Begins an operation: no failure yet, and its waits for locks start now.
  void start() {
    message.clear();
    db.start_operation();
  }

  // A failure: SQLite's own words for a lock held past the busy timeout
  // ("database is locked", or none at all once a transaction that did not
  // begin has gone) say nothing of whose lock it is.
  FileStatus failed(int rc) {
    damaged = damaged || is_damage(rc);
    const FileStatus status = status_from_sqlite(rc);
    if (status == FileStatus::locked()) {
      message = "another program holds the card file's lock; try again when it is done";
    }
    return status;
  }

  // Begins an operation that writes: none on a file found damaged.
  bool may_write() {
    if (!damaged) return true;
    message = damaged_message("");
    return false;
  }

  // In the write transaction just begun: the file passes SQLite's integrity
  // check, or the failure comes back (the file taken as damaged when the
  // check says so) and the transaction is not kept.
  FileStatus sound_to_write() {
    if (backed_up.known) {
      // Under the write lock: a change by another program since the backup
      // read the file would be in neither the backup nor what this writes.
      SoundMark now;
      if (int rc = read_mark(db, now); rc != SQLITE_OK) return abandon(rc);
      if (!unchanged_since(backed_up, now)) {
        message =
            "another program changed the card file after its backup was made; run the "
            "command again";
        return FileStatus::other_failure();
      }
    }
    std::string problem;
    const int rc = sound == nullptr ? check_before_write(db, &problem)
                                    : WriteGuard(sound).before_write(db, &problem);
    if (rc == SQLITE_OK) return FileStatus::ok();
    const FileStatus status = abandon(rc);
    if (is_damage(rc)) {
      message = damaged_message(problem);
    }
    return status;
  }

  static std::string damaged_message(const std::string& problem) {
    return "the file is damaged" + (problem.empty() ? "" : " (" + problem + ")") +
           ", see vurn-cardfile check";
  }

  // In the write transaction, once sound_to_write has passed: a file of an
  // older version is upgraded for the write that follows, which may then use
  // the statements of version 4. `upgraded` says so; the store takes the file
  // as version 4 once the transaction is kept (kept()), and a rollback undoes
  // the upgrade with the rest.
  int upgrade(bool& upgraded) {
    // The file's version is read again under the write lock: another program
    // may have upgraded it since it was opened, or restored an older backup.
    const int rc = upgrade_in_transaction(db, upgraded);
    if (rc == SQLITE_OK && !upgraded) version = kCardFileVersion;
    return rc;
  }

  // An upgrade that failed: SQLite's key check refuses a record of the old
  // file that is kept under another key than its own, which is damage.
  FileStatus upgrade_failed(int rc) {
    const FileStatus status = abandon(rc);
    if ((rc & 0xFF) == SQLITE_CONSTRAINT) message = damaged_message(message);
    if (rc == SQLITE_SCHEMA) {
      message = "another program made the card file of a version this program does not write";
    }
    return status;
  }

  // After the commit of a write transaction that upgrade() began: the file is
  // version 4, and the old table's free pages go.
  void kept(bool upgraded) {
    version = kCardFileVersion;
    if (upgraded) compact_card_database(db);
  }

  // A failure inside a write transaction, which its guard then rolls back:
  // SQLite's words for it are kept first, since the rollback overwrites them.
  FileStatus abandon(int rc) {
    message = db.error_message();
    return failed(rc);
  }

  std::string message;               // the words of the last failure, kept past a rollback
  bool damaged = false;              // SQLite has said so since the file was opened
  int version = 0;                   // of the open file, or of the newer file refused
  std::string refusal;               // why the file was refused as not a card file
  std::shared_ptr<SoundMark> sound;  // the file as it was last found sound
  SoundMark backed_up;  // the file as its backup holds it, when the write must find it so
};

BatchStore::BatchStore() : impl_(std::make_unique<Impl>()) {}
BatchStore::~BatchStore() = default;

FileStatus BatchStore::open(const std::filesystem::path& path, StoreMode mode) {
  impl_->db.reset();
  impl_->message.clear();
  impl_->damaged = false;
  impl_->refusal.clear();
  impl_->sound.reset();
  const bool trial = mode == StoreMode::trial;
  const OpenMode open_mode = mode == StoreMode::read_only || trial ? OpenMode::read_only
                             : mode == StoreMode::existing         ? OpenMode::existing_only
                                                                   : OpenMode::create_if_missing;
  FileStatus status = open_card_database(path, kBusyTimeoutMs, open_mode, impl_->db, impl_->version,
                                         &impl_->message);
  if (status == FileStatus::not_a_card_file() && impl_->version <= kCardFileVersion) {
    impl_->refusal = refusal_text(path);
  }
  if (trial && !status.is_failure()) {
    Database copy;
    status = private_copy(impl_->db, copy, impl_->version);
    impl_->db = std::move(copy);
  }
  return status;
}

std::string BatchStore::refusal() const { return impl_->refusal; }

int BatchStore::version() const { return impl_->version; }
int BatchStore::current_version() { return kCardFileVersion; }

void BatchStore::close() { impl_->db.reset(); }

void BatchStore::found_sound(const SoundMark& mark) {
  impl_->sound = std::make_shared<SoundMark>(mark);
}

void BatchStore::write_only_as_backed_up(const SoundMark& mark) { impl_->backed_up = mark; }

void BatchStore::unsynced_until_in_place() {
  impl_->db.exec("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF");
}

std::string BatchStore::error_message() const {
  if (!impl_->message.empty()) return impl_->message;
  return impl_->db ? impl_->db.error_message() : "";
}

FileStatus BatchStore::for_each(RecordOrder order,
                                const std::function<bool(const StoredRecord&)>& visit,
                                int cache_kib) {
  Database& db = impl_->db;
  if (!db) return FileStatus::not_open();
  impl_->start();
  const bool by_key = order == RecordOrder::card_key;
  const int version = impl_->version;
  const char* sql =
      version == kCardFileVersion ? (by_key ? card_sql::kByCardKey : card_sql::kInWriteOrder)
      : version == kFirstCardFileVersion
          ? (by_key ? card_sql::version_1::kByCardKey : card_sql::version_1::kInWriteOrder)
          : (by_key ? card_sql::version_2::kByCardKey : card_sql::version_2::kInWriteOrder);
  // Write order is a sort of the whole file; it is done in memory.
  const CacheSize batch(db, cache_kib > 0 ? cache_kib : kBatchCacheKiB);
  Statement st;
  int rc = st.prepare(db, sql);
  if (rc != SQLITE_OK) return impl_->abandon(rc);
  if (by_key) st.bind_blob(1, std::string(4, '\0'));
  RowRecord row;
  while ((rc = st.step()) == SQLITE_ROW) {
    row_record(st, row);
    const StoredRecord record{row_seq(st), row.bytes, row.type, row.fault, row.key, row.key_type};
    if (!visit(record)) return FileStatus::ok();
  }
  // SQLite's words are kept now: resetting the page cache overwrites them.
  return rc == SQLITE_DONE ? FileStatus::ok() : impl_->abandon(rc);
}

FileStatus BatchStore::integrity_check(std::vector<std::string>& problems, int cache_kib) {
  Database& db = impl_->db;
  if (!db) return FileStatus::not_open();
  impl_->start();
  const CacheSize batch(db, cache_kib > 0 ? cache_kib : kBatchCacheKiB);
  Statement st;
  int rc = st.prepare(db, card_sql::kIntegrityCheck);
  if (rc != SQLITE_OK) return impl_->abandon(rc);
  while ((rc = st.step()) == SQLITE_ROW) {
    if (st.column_text(0) != "ok") problems.emplace_back(st.column_text(0));
  }
  return rc == SQLITE_DONE ? FileStatus::ok() : impl_->abandon(rc);
}

namespace {

// The memory of the sort that builds the last-name index after a load's rows
// or after new prices: with the written pages in the cache, and the cards of
// a load beside them, a whole cache's worth would pass 16 MiB.
constexpr int kIndexSortKiB = 1024;

// The card file's page cache during a load, which writes each page once and
// in order: a small one serves it as well as a large one.
constexpr int kLoadCacheKiB = 1024;

// The rows that one statement of a load or a price update writes: the cost
// of a statement's start and end is shared by all of them.
constexpr std::size_t kLoadRowsAStatement = 64;

// `insert` followed by `rows` rows of `row`, "(?, ?, ?)" say.
std::string rows_sql(const char* insert, const char* row, std::size_t rows) {
  std::string sql = insert;
  for (std::size_t i = 0; i < rows; ++i) {
    if (i > 0) sql += ", ";
    sql += row;
  }
  return sql;
}

// The statement that writes `rows` rows into the load's private table, each
// as three parameters: the key, the place in the input and the record.
std::string load_insert_sql(std::size_t rows) {
  return rows_sql(card_sql::kInsertLoad, "(?, ?, ?)", rows);
}

// A card key as a number that sorts as its bytes do.
std::uint32_t key_number(std::string_view key) {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    n = (n << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0U);
  }
  return n;
}

}  // namespace

FileStatus BatchStore::load(std::vector<CardRecord> cards, bool replace, bool& held_cards) {
  Database& db = impl_->db;
  held_cards = false;
  if (!db) return FileStatus::not_open();
  impl_->start();
  if (!impl_->may_write()) return FileStatus::permanent_error();
  // The rows go in in card-key order, so that the table's pages are written
  // once each and lie in its order; the last-name index is built after them.
  // Each entry is a card's key as a number, then its place in the input.
  std::vector<std::uint64_t> by_key;
  by_key.reserve(cards.size());
  for (std::size_t i = 0; i < cards.size(); ++i) {
    by_key.push_back(std::uint64_t{key_number(cards[i].card_key())} << 32U | i);
  }
  std::sort(by_key.begin(), by_key.end());
  bool emptied = false;
  bool upgraded = false;
  {
    const CacheSize batch(db, kLoadCacheKiB);
    Transaction transaction(db);
    if (!transaction.began()) return impl_->failed(transaction.begin_result());
    if (FileStatus s = impl_->sound_to_write(); s.is_failure()) return s;
    Statement count;  // declared after the guard, so finalised before a rollback
    int rc = count.prepare(db, card_sql::kCount);
    if (rc == SQLITE_OK) rc = count.step();
    if (rc != SQLITE_ROW) return impl_->abandon(rc);
    if (count.column_int(0) > 0) {
      if (!replace) {
        held_cards = true;
        return FileStatus::ok();
      }
      count = Statement();
      if (rc = db.exec(card_sql::kDeleteAll); rc != SQLITE_OK) return impl_->abandon(rc);
      emptied = true;
    }
    count = Statement();
    // A file of an older version becomes version 4 here, in the load's own
    // transaction, its old cards gone already.
    if (rc = impl_->upgrade(upgraded); rc != SQLITE_OK) return impl_->upgrade_failed(rc);
    if (rc = drop_last_name_index(db); rc != SQLITE_OK) return impl_->abandon(rc);
    if (rc = db.exec(card_sql::kMakeLoadTable); rc != SQLITE_OK) return impl_->abandon(rc);
    {
      // Many rows a statement: the cost of a statement's start and end is
      // then shared by all of them.
      Statement insert;
      std::size_t rows_bound = 0;  // the rows of the statement prepared
      for (std::size_t from = 0; from < by_key.size(); from += kLoadRowsAStatement) {
        const std::size_t rows = std::min(kLoadRowsAStatement, by_key.size() - from);
        if (rows != rows_bound) {
          if (rc = insert.prepare(db, load_insert_sql(rows).c_str()); rc != SQLITE_OK) {
            return impl_->abandon(rc);
          }
          rows_bound = rows;
        }
        for (std::size_t row = 0; row < rows; ++row) {
          const std::size_t i = by_key[from + row] & 0xFFFFFFFFU;
          const int first = static_cast<int>(3 * row) + 1;
          // The card outlives the step: SQLite reads its bytes where they are.
          const std::string_view key = cards[i].card_key();
          const std::string_view record = cards[i].bytes();
          sqlite3_bind_blob(insert.get(), first, key.data(), static_cast<int>(key.size()),
                            SQLITE_STATIC);
          sqlite3_bind_int64(insert.get(), first + 1, static_cast<sqlite3_int64>(i) + 1);
          sqlite3_bind_blob(insert.get(), first + 2, record.data(), static_cast<int>(record.size()),
                            SQLITE_STATIC);
        }
        if (rc = insert.step(); rc != SQLITE_DONE) return impl_->abandon(rc);
        insert.rewind();  // every parameter is bound again
      }
    }
    // The private table holds them all now, in memory.
    std::vector<CardRecord>().swap(cards);
    std::vector<std::uint64_t>().swap(by_key);
    if (rc = db.exec(card_sql::kMoveLoad); rc != SQLITE_OK) return impl_->abandon(rc);
    if (rc = create_last_name_index(db, kIndexSortKiB); rc != SQLITE_OK) {
      return impl_->abandon(rc);
    }
    if (rc = transaction.commit(); rc != SQLITE_OK) return impl_->abandon(rc);
  }
  // The old cards' pages are free now and the new ones lie among them.
  impl_->kept(upgraded || emptied);
  return FileStatus::ok();
}

namespace {

DamagedRecord damaged_record(std::int64_t seq, const RowRecord& row) {
  return DamagedRecord{seq,
                       row.bytes,
                       std::string(row.type),
                       row.fault,
                       std::string(row.key),
                       std::string(row.key_type)};
}

// Counts every record of the card file, up to the first that is not sound,
// which goes into `damaged`. With `keep`, a statement of kInsertUnchangedCardPrice
// with its update bound, every card's prices go into the file as it goes, but
// those of the cards in `kept` (sorted key numbers), whose rows are in already.
// SQLITE_DONE when the pass went to its end.
int count_collection(const Database& db, CollectionTotals& totals,
                     std::optional<DamagedRecord>& damaged, Statement* keep,
                     const std::vector<std::uint32_t>& kept) {
  auto next_kept = kept.begin();
  Statement st;
  int rc = st.prepare(db, card_sql::kByCardKey);  // the order the table is in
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
    totals.add(card);
    const std::uint32_t key = key_number(card.card_key());
    while (next_kept != kept.end() && *next_kept < key) ++next_kept;
    if (keep != nullptr && (next_kept == kept.end() || *next_kept != key)) {
      keep->bind_blob(1, card.card_key());
      keep->bind_int(3, static_cast<sqlite3_int64>(digits_value(card.buy_price())));
      keep->bind_int(4, static_cast<sqlite3_int64>(digits_value(card.sell_price())));
      if (const int rc_kept = keep->step(); rc_kept != SQLITE_DONE) return rc_kept;
      keep->rewind();
    }
  }
  return rc;
}

// Binds the key of `card` to parameter 1 and its record to parameter 2, as
// bind_parts does, where they are: `card` outlives the step.
void bind_in_place(Statement& st, const CardRecord& card) {
  const std::string_view key = card.card_key();
  const std::string_view record = card.bytes();
  sqlite3_bind_blob(st.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  sqlite3_bind_blob(st.get(), 2, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
}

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
  int flush() {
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

// vurn_reprice on `db` while this lives, answering from `repricing`.
class RepriceFunction {
 public:
  RepriceFunction(const Database& db, Repricing& repricing) : db_(db) {
    rc_ = sqlite3_create_function_v2(db_.get(), kName, 1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                     &repricing, reprice, nullptr, nullptr, nullptr);
  }
  ~RepriceFunction() {
    sqlite3_create_function_v2(db_.get(), kName, 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
  }
  RepriceFunction(const RepriceFunction&) = delete;
  RepriceFunction& operator=(const RepriceFunction&) = delete;
  int result() const { return rc_; }

 private:
  static constexpr const char* kName = "vurn_reprice";
  const Database& db_;
  int rc_ = SQLITE_OK;
};

// Prepares `st` as `sql` with the update `seq` bound as parameter 2.
int prepare_for_update(const Database& db, Statement& st, const char* sql, std::int64_t seq) {
  const int rc = st.prepare(db, sql);
  if (rc == SQLITE_OK) st.bind_int(2, seq);
  return rc;
}

// Below this many prices the index is changed row by row whatever the size.
constexpr std::size_t kRebuildIndexAtCards = 1000;

}  // namespace

FileStatus BatchStore::update_prices(const std::vector<NewPrice>& prices,
                                     const std::string& edition, bool commit, PriceUpdate& update,
                                     const std::function<bool()>& may_commit) {
  Database& db = impl_->db;
  update = PriceUpdate();
  if (!db) return FileStatus::not_open();
  impl_->start();
  if (!impl_->may_write()) return FileStatus::permanent_error();
  const CacheSize batch(db, kBatchCacheKiB);
  Transaction transaction(db);
  if (!transaction.began()) return impl_->failed(transaction.begin_result());
  if (FileStatus s = impl_->sound_to_write(); s.is_failure()) return s;
  // A file of an older version becomes version 4 in the update's own
  // transaction, and stays as it was unless the update is kept.
  bool upgraded = false;
  if (int rc = impl_->upgrade(upgraded); rc != SQLITE_OK) return impl_->upgrade_failed(rc);
  // An update to be kept writes each card's prices as it goes, under the
  // number its row of history will have. An update that is not kept after
  // all undoes them with the rest.
  std::int64_t seq = 0;
  std::optional<ChangedPrices> keep_changed;
  Statement keep_unchanged;
  if (commit) {
    Statement next;
    int rc = next.prepare(db, card_sql::kNextHistorySeq);
    if (rc == SQLITE_OK) rc = next.step();
    if (rc != SQLITE_ROW) return impl_->abandon(rc);
    seq = next.column_int(0);
    keep_changed.emplace(db, seq);
    rc = prepare_for_update(db, keep_unchanged, card_sql::kInsertUnchangedCardPrice, seq);
    if (rc != SQLITE_OK) return impl_->abandon(rc);
  }
  // The changed cards counted at their old prices and at their new ones, as
  // they go: the count of the whole file then gives the totals before.
  CollectionTotals old_prices;
  CollectionTotals new_prices;
  // The last-name index holds the prices too. When they change for a good
  // part of the file, building it again after the rows costs less than
  // changing it row by row (in the same transaction, undone with it).
  bool index_dropped = false;
  {
    Statement count;
    int rc = count.prepare(db, card_sql::kCount);
    if (rc == SQLITE_OK) rc = count.step();
    if (rc != SQLITE_ROW) return impl_->abandon(rc);
    const auto cards = static_cast<std::size_t>(std::max<sqlite3_int64>(count.column_int(0), 0));
    count = Statement();
    if (prices.size() >= kRebuildIndexAtCards && prices.size() * 4 >= cards) {
      if (rc = drop_last_name_index(db); rc != SQLITE_OK) return impl_->abandon(rc);
      index_dropped = true;
    }
  }
  {
    Repricing repricing;
    const RepriceFunction function(db, repricing);
    if (function.result() != SQLITE_OK) return impl_->abandon(function.result());
    // Declared after the function, so finalised before it goes.
    Statement rewrite_prices;
    KeyLookup read;
    Statement write;
    int rc = rewrite_prices.prepare(db, card_sql::kReprice);
    if (rc == SQLITE_OK) rc = read.prepare(db);
    if (rc == SQLITE_OK) rc = write.prepare(db, card_sql::kRewrite);
    if (rc != SQLITE_OK) return impl_->abandon(rc);
    RowRecord row;
    std::array<char, 12> new_prices_bytes{};
    // A card with its new prices, and the change of one card noted: in the
    // rows of card prices when it is kept, in the update's list and totals.
    const auto repriced = [](const CardRecord& before, const NewPrice& price) {
      CardRecord after = before;
      after.set_buy_price(price.buy_price);
      after.set_sell_price(price.sell_price);
      return after;
    };
    const auto note_change = [&](const CardRecord& before, const CardRecord& after) {
      if (commit) {
        const int added = keep_changed->add(
            before.card_key(), digits_value(before.buy_price()), digits_value(after.buy_price()),
            digits_value(before.sell_price()), digits_value(after.sell_price()));
        if (added != SQLITE_OK) return added;
      }
      update.changes.push_back({{before.card_key(), before.buy_price(), before.sell_price()},
                                {after.card_key(), after.buy_price(), after.sell_price()}});
      old_prices.add(before);
      new_prices.add(after);
      return SQLITE_OK;
    };
    for (std::size_t i = 0; i < prices.size(); ++i) {
      const NewPrice& price = prices[i];
      // Most cards: found, sound and changed by the one statement.
      const std::string_view key = price.card_key;
      const std::string_view buy = price.buy_price;
      const std::string_view sell = price.sell_price;
      std::copy(buy.begin(), buy.end(), new_prices_bytes.begin());
      std::copy(sell.begin(), sell.end(), new_prices_bytes.begin() + 6);
      repricing.buy_price = buy;
      repricing.sell_price = sell;
      repricing.called = false;
      sqlite3_bind_blob(rewrite_prices.get(), 1, key.data(), static_cast<int>(key.size()),
                        SQLITE_STATIC);
      sqlite3_bind_blob(rewrite_prices.get(), 2, new_prices_bytes.data(),
                        static_cast<int>(new_prices_bytes.size()), SQLITE_STATIC);
      rc = rewrite_prices.step();
      rewrite_prices.rewind();
      if (rc != SQLITE_DONE) return impl_->abandon(rc);
      if (repricing.called && sqlite3_changes(db.get()) == 1) {
        if (!repricing.sound) {
          // Written back as it was; the update is not kept.
          update.unsound.push_back(i);
          continue;
        }
        if (rc = note_change(repricing.before, repriced(repricing.before, price));
            rc != SQLITE_OK) {
          return impl_->abandon(rc);
        }
        continue;
      }
      // The rest, one statement at a time: a card that is not there, whose
      // prices stay as they are, or whose key is held as text.
      rc = read.find(price.card_key);
      if (rc == SQLITE_DONE) {
        update.missing.push_back(i);
        read.reset();
        continue;
      }
      if (rc != SQLITE_ROW) return impl_->abandon(rc);
      row_record(read.row(), row);
      if (row.fault != RecordFault::none) {
        update.unsound.push_back(i);
        read.reset();
        continue;
      }
      const CardRecord before = CardRecord::from_bytes(row.bytes);
      read.reset();
      if (before.buy_price() == price.buy_price && before.sell_price() == price.sell_price) {
        continue;
      }
      const CardRecord after = repriced(before, price);
      bind_in_place(write, after);
      if (rc = write.step(); rc != SQLITE_DONE) return impl_->abandon(rc);
      write.rewind();  // both parameters are bound again
      if (rc = note_change(before, after); rc != SQLITE_OK) return impl_->abandon(rc);
    }
  }
  if (keep_changed) {
    if (int rc = keep_changed->flush(); rc != SQLITE_OK) return impl_->abandon(rc);
  }
  // Nothing is kept unless every card is there and sound and a price changes.
  if (!update.missing.empty() || !update.unsound.empty() || update.changes.empty()) {
    return FileStatus::ok();
  }
  if (index_dropped) {
    // Beside the rows changed so far, which the cache holds until the commit.
    if (int rc = create_last_name_index(db, kIndexSortKiB); rc != SQLITE_OK) {
      return impl_->abandon(rc);
    }
  }
  // The count runs on the new prices; the old ones give the totals before.
  std::vector<std::uint32_t> changed;
  changed.reserve(update.changes.size());
  for (const PriceUpdate::Change& c : update.changes) {
    changed.push_back(key_number(c.before.card_key()));
  }
  std::sort(changed.begin(), changed.end());
  if (int rc = count_collection(db, update.after, update.damaged,
                                commit ? &keep_unchanged : nullptr, changed);
      rc != SQLITE_DONE) {
    return impl_->abandon(rc);
  }
  update.before = update.after;
  update.before.value = update.after.value - new_prices.value + old_prices.value;
  update.before.cost_to_complete =
      update.after.cost_to_complete - new_prices.cost_to_complete + old_prices.cost_to_complete;
  if (!commit || update.damaged) return FileStatus::ok();
  {
    Statement history;
    int rc = history.prepare(db, card_sql::kInsertHistory);
    if (rc == SQLITE_OK) {
      history.bind_text(1, edition);
      history.bind_int(2, static_cast<sqlite3_int64>(update.before.value));
      history.bind_int(3, static_cast<sqlite3_int64>(update.after.value));
      history.bind_int(4, static_cast<sqlite3_int64>(update.before.cost_to_complete));
      history.bind_int(5, static_cast<sqlite3_int64>(update.after.cost_to_complete));
      history.bind_int(6, seq);
      rc = history.step();
    }
    if (rc != SQLITE_DONE) return impl_->abandon(rc);
  }
  if (may_commit && !may_commit()) {
    impl_->message = "the update was not kept";
    return FileStatus::other_failure();  // the transaction undoes it
  }
  if (int rc = transaction.commit(); rc != SQLITE_OK) return impl_->abandon(rc);
  update.recorded = true;
  impl_->kept(upgraded);
  return FileStatus::ok();
}

FileStatus BatchStore::price_history(std::vector<PriceHistoryRow>& rows) {
  Database& db = impl_->db;
  rows.clear();
  if (!db) return FileStatus::not_open();
  impl_->start();
  Statement st;
  int rc = SQLITE_OK;
  if (impl_->version == kFirstCardFileVersion) {
    // The first files of version 1 have no history yet.
    rc = st.prepare(db, card_sql::version_1::kHasHistory);
    if (rc == SQLITE_OK) rc = st.step();
    if (rc == SQLITE_DONE) return FileStatus::ok();
    if (rc != SQLITE_ROW) return impl_->failed(rc);
  }
  rc = st.prepare(db, card_sql::kHistory);
  if (rc != SQLITE_OK) return impl_->failed(rc);
  const auto amount = [&](int column) {
    const sqlite3_int64 v = st.column_int(column);
    return v < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(v);
  };
  while ((rc = st.step()) == SQLITE_ROW) {
    rows.push_back({st.column_int(0), std::string(st.column_text(1)),
                    std::string(st.column_text(2)), amount(3), amount(4), amount(5), amount(6),
                    st.column_int(7) == 1});
  }
  return rc == SQLITE_DONE ? FileStatus::ok() : impl_->failed(rc);
}

namespace {

// The reads of card_price_history, in its read transaction.
int read_card_prices(const Database& db, int version, std::string_view card_key,
                     CardPriceHistory& history) {
  {
    KeyLookup current;
    Statement version_1;
    const bool is_current = version >= kClusteredCardFileVersion;
    int rc = is_current ? current.prepare(db, version)
                        : version_1.prepare(db, card_sql::version_1::kReadKey);
    if (rc != SQLITE_OK) return rc;
    if (is_current) {
      rc = current.find(card_key);
    } else {
      version_1.bind_blob(1, card_key);
      rc = version_1.step();
    }
    if (rc != SQLITE_ROW) return rc;
    const Statement& read = is_current ? current.row() : version_1;
    RowRecord row;
    row_record(read, row);
    if (row.fault != RecordFault::none) {
      history.damaged = damaged_record(row_seq(read), row);
      return SQLITE_DONE;
    }
    history.card = CardRecord::from_bytes(row.bytes);
  }
  history.kept = version >= kCardPricesCardFileVersion;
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
  history = CardPriceHistory();
  if (!db) return FileStatus::not_open();
  impl_->start();
  // One read transaction, so that the card and its prices agree.
  Transaction read(db, "BEGIN");
  if (!read.began()) return impl_->failed(read.begin_result());
  if (int rc = read_card_prices(db, impl_->version, card_key, history); rc != SQLITE_DONE) {
    return impl_->abandon(rc);
  }
  if (int rc = read.commit(); rc != SQLITE_OK) return impl_->abandon(rc);
  return FileStatus::ok();
}
