#include "store/batch_store.h"

#include "store/batch_store_impl.h"
#include "store/card_sql.h"
#include "store/transaction.h"

BatchStore::BatchStore() : impl_(std::make_unique<Impl>()) {}
BatchStore::~BatchStore() = default;

FileStatus BatchStore::open(const std::filesystem::path& path, StoreMode mode) {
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
  if (status == FileStatus::not_a_card_file() && version <= kCardFileVersion) {
    impl_->refusal = refusal_text(path);
  }
  if (trial && !status.is_failure()) {
    Database copy;
    status = private_copy(impl_->db, copy, version);
    impl_->db = std::move(copy);
  }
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
  std::size_t visited = 0;
  int rc = pass(by_key ? reads.from_key : reads.in_write_order, by_key, 0, visited, visit);
  // A record held as text is measured only by reading it: one too long to
  // read fails the statement (a sort in write order before its first row).
  // The pass goes on from where it was with a statement that reads no text,
  // in the same order.
  const char* without_text =
      by_key ? reads.from_key_without_text : reads.in_write_order_without_text;
  if ((rc & 0xFF) == SQLITE_TOOBIG && without_text != nullptr) {
    rc = pass(without_text, by_key, visited, visited, visit);
  }
  // SQLite's words are kept now: resetting the page cache overwrites them.
  return rc == SQLITE_DONE || rc == SQLITE_OK ? FileStatus::ok() : impl_->abandon(rc);
}

int BatchStore::pass(const char* sql, bool by_key, std::size_t skip, std::size_t& visited,
                     const std::function<bool(const StoredRecord&)>& visit) {
  Statement st;
  int rc = st.prepare(impl_->db, sql);
  if (rc != SQLITE_OK) return rc;
  if (by_key) st.bind_blob(1, std::string(4, '\0'));
  RowRecord row;
  while ((rc = st.step()) == SQLITE_ROW) {
    if (skip > 0) {
      --skip;
      continue;
    }
    ++visited;
    row_record(st, row, *impl_->reads);
    if (!visit(stored_record(row_seq(st), row))) return SQLITE_OK;
  }
  return rc;
}

FileStatus BatchStore::integrity_check(std::vector<std::string>& problems, int cache_kib,
                                       bool* left_out) {
  Database& db = impl_->db;
  if (!db) return FileStatus::not_open();
  impl_->start();
  const bool too_long = holds_record_too_long(db);
  if (left_out != nullptr) *left_out = too_long;
  if (too_long) return FileStatus::ok();
  const CacheSize batch(db, cache_kib > 0 ? cache_kib : kBatchCacheKiB);
  Statement st;
  int rc = st.prepare(db, card_sql::kIntegrityCheck);
  if (rc != SQLITE_OK) return impl_->abandon(rc);
  while ((rc = st.step()) == SQLITE_ROW) {
    if (st.column_text(0) != "ok") problems.emplace_back(st.column_text(0));
  }
  return rc == SQLITE_DONE ? FileStatus::ok() : impl_->abandon(rc);
}

std::string rows_sql(const char* insert, const char* row, std::size_t rows) {
  std::string sql = insert;
  for (std::size_t i = 0; i < rows; ++i) {
    if (i > 0) sql += ", ";
    sql += row;
  }
  return sql;
}

std::uint32_t key_number(std::string_view key) {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    n = (n << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0U);
  }
  return n;
}

DamagedRecord damaged_record(std::int64_t seq, const RowRecord& row) {
  return DamagedRecord::copy_of(stored_record(seq, row));
}

StoredRecord stored_record(std::int64_t seq, const RowRecord& row) {
  return {seq, row.bytes, row.type, row.fault, row.key, row.key_type, row.size, row.whole};
}
