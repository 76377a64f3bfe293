/*
 * Opens a card file as the connection that the store's other operations share, and walks its
 * records or runs SQLite's integrity check over it. Opening forgets what was known of the file
 * before and sets the version, which decides the statements that later reads use. Each pass
 * refuses a store that is not open, then calls start() and sets its page cache before it steps
 * through its rows. The helpers at the end build statements, turn keys into sortable numbers and
 * copy damaged records for the load, the price update and the history.
 */
#include "store/batch_store.h"

#include "store/batch_store_impl.h"
#include "store/card_sql.h"
#include "store/transaction.h"

BatchStore::BatchStore() : impl_(std::make_unique<Impl>()) {}
BatchStore::~BatchStore() = default;

FileStatus BatchStore::open(const std::filesystem::path& path, StoreMode mode) {
  // A waiting price update goes first: its transaction is open on the connection that the next
  // line closes.
  impl_->held.reset();
  impl_->db.reset();
  impl_->message.clear();
  impl_->damaged = false;
  impl_->refusal.clear();
  impl_->sound.reset();
  const bool trial = mode == StoreMode::trial;
  const OpenMode open_mode = mode == StoreMode::read_only || trial ? OpenMode::read_only
                             : mode == StoreMode::existing         ? OpenMode::existing_only
                                                                   : OpenMode::create_if_missing;
  int version = 0;
  FileStatus status =
      open_card_database(path, kBusyTimeoutMs, open_mode, impl_->db, version, &impl_->message);
  // A file of a newer version gets no refusal text, so that the caller can tell it from a file
  // that is no card file.
  if (status == FileStatus::not_a_card_file() && version <= kCardFileVersion) {
    impl_->refusal = refusal_text(path);
  }
  // From here on the store works on the copy, so a trial's writes never reach the file, which was
  // opened for reading only.
  if (trial && !status.is_failure()) {
    Database copy;
    status = private_copy(impl_->db, copy, version);
    impl_->db = std::move(copy);
  }
  // Set after a failed open too, so that version() can name the version that was refused.
  impl_->set_version(version);
  return status;
}

std::string BatchStore::refusal() const { return impl_->refusal; }

int BatchStore::version() const { return impl_->version; }
int BatchStore::current_version() { return kCardFileVersion; }

void BatchStore::close() {
  impl_->held.reset();
  impl_->db.reset();
}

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

// The record given to `visit` holds views into the current row, so a visitor that keeps anything
// must copy it. A visitor that returns false ends the pass early, and that counts as success.
FileStatus BatchStore::for_each(RecordOrder order,
                                const std::function<bool(const StoredRecord&)>& visit,
                                int cache_kib) {
  Database& db = impl_->db;
  if (!db) return FileStatus::not_open();
  impl_->start();
  const bool by_key = order == RecordOrder::card_key;
  const CardFileVersion& reads = *impl_->reads;
  // Write order is a sort of the whole file; it is done in memory.
  const CacheSize batch(db, cache_kib > 0 ? cache_kib : kBatchCacheKiB);
  Statement st;
  int rc = st.prepare(db, by_key ? reads.from_key : reads.in_write_order);
  if (rc != SQLITE_OK) return impl_->abandon(rc);
  if (by_key) st.bind_blob(1, std::string(4, '\0'));
  RowRecord row;
  while ((rc = st.step()) == SQLITE_ROW) {
    row_record(st, row, reads);
    const StoredRecord record{row_seq(st), row.bytes, row.type, row.fault, row.key, row.key_type};
    if (!visit(record)) return FileStatus::ok();
  }
  // SQLite's words are kept now: resetting the page cache overwrites them.
  return rc == SQLITE_DONE ? FileStatus::ok() : impl_->abandon(rc);
}

// Adds to `problems` without clearing it. Problems found are still an ok status; only a check that
// could not finish is a failure.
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

// With "(?, ?, ?)" and 2 rows, the text is `insert` followed by "(?, ?, ?), (?, ?, ?)". `rows`
// must be at least 1, or no row follows the insert.
std::string rows_sql(const char* insert, const char* row, std::size_t rows) {
  std::string sql = insert;
  for (std::size_t i = 0; i < rows; ++i) {
    if (i > 0) sql += ", ";
    sql += row;
  }
  return sql;
}

// The first byte is the highest, so numbers sort as the keys' bytes do: "036 " gives 0x30333620. A
// short key is filled with zero bytes, and bytes after the fourth are ignored.
std::uint32_t key_number(std::string_view key) {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // Without the unsigned cast, a byte from 0x80 up could be negative and overwrite the bytes
    // already gathered.
    n = (n << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0U);
  }
  return n;
}

// Copies every text, so that the result outlives the statement whose row it came from.
DamagedRecord damaged_record(std::int64_t seq, const RowRecord& row) {
  return DamagedRecord{seq,
                       row.bytes,
                       std::string(row.type),
                       row.fault,
                       std::string(row.key),
                       std::string(row.key_type)};
}
