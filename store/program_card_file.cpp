#include "store/program_card_file.h"

#include <algorithm>
#include <optional>
#include <string>

#include "store/card_sql.h"
#include "store/transaction.h"

namespace {

// Column `column` of the current row of a statement of the current version
// (0 the record, 1 the key it is kept under), and whether SQLite holds it as
// bytes (asked before the bytes, which may convert it).
std::string_view held_column(const Statement& st, int column, bool& as_bytes) {
  sqlite3_value* value = sqlite3_column_value(st.get(), column);
  as_bytes = sqlite3_value_type(value) == SQLITE_BLOB;
  return value_bytes(value);
}

// A record's key at the place where a pass in `order` sorts it, cut where the
// record ends, as a file of an older version holds it as a part of its own.
std::string_view key_in(std::string_view record, KeyOfReference order) {
  const FieldSpan span =
      order == KeyOfReference::card_key ? card_layout::card_key : card_layout::last_name;
  return record.substr(std::min(span.offset, record.size()), span.width);
}

}  // namespace

FileStatus ProgramCardFile::take_record(const Statement& st, CardRecord& area) {
  if (reads_->whole_record) {
    bool as_bytes = false;
    const std::string_view record = held_column(st, 0, as_bytes);
    return take_kept(st, record, as_bytes, area);
  }
  return take_parts(reads_->row(st), area);
}

// The record of the current row of `st` as take_bytes takes it, beside the key
// the row is kept under: a record kept under another key than its own is
// damaged, named by the key it is kept under, and so is one that reads as
// NULL, being too long to read (or NULL).
FileStatus ProgramCardFile::take_kept(const Statement& st, std::string_view record, bool as_bytes,
                                      CardRecord& area) {
  bool key_as_bytes = false;
  const std::string_view kept_under = held_column(st, 1, key_as_bytes);
  if (kept_under_another_key(record, as_bytes, kept_under, key_as_bytes) ||
      (!as_bytes && sqlite3_column_type(st.get(), 0) == SQLITE_NULL)) {
    area.set(card_layout::card_key, kept_under);
    return FileStatus::damaged_record();
  }
  return take_bytes(record, as_bytes, area);
}

std::unique_ptr<CardFile> ProgramCardFiles::make() {
  if (!sound_) sound_ = std::make_shared<SoundMark>();
  return std::make_unique<ProgramCardFile>(options_, sound_);
}

FileStatus ProgramCardFile::open_io(std::string_view name) {
  if (db_) return FileStatus::already_open();
  int version = 0;
  const FileStatus status =
      open_card_database(options_.folder / std::string(name), options_.busy_timeout_ms,
                         OpenMode::create_if_missing, db_, version);
  if (status.is_failure()) return status;
  reads_ = card_file_version_of(version);
  if (const int rc = prepare_statements(); rc != SQLITE_OK) {
    const FileStatus failure = failed(rc);
    close();
    return failure;
  }
  return status;
}

int ProgramCardFile::prepare_statements() {
  int rc = read_key_.prepare(db_, *reads_, search_by_pass_);
  const bool bounded = bounded_passes_ && reads_->pass_by_card_key_bounded != nullptr;
  if (rc == SQLITE_OK) {
    rc = by_card_key_.prepare(
        db_, bounded ? reads_->pass_by_card_key_bounded : reads_->pass_by_card_key);
  }
  if (rc == SQLITE_OK) {
    rc = by_last_name_.prepare(
        db_, bounded ? reads_->pass_by_last_name_bounded : reads_->pass_by_last_name);
  }
  // A file of an older version is upgraded before its first write.
  if (rc == SQLITE_OK && reads_->upgrade == nullptr) rc = rewrite_.prepare(db_, card_sql::kRewrite);
  return rc;
}

void ProgramCardFile::release_statements() {
  cursor_ = nullptr;
  have_ahead_ = false;
  restart_ = false;
  by_last_name_ = Statement();
  by_card_key_ = Statement();
  read_key_ = KeyLookup();
  rewrite_ = Statement();
}

// Inside the write transaction of the first rewrite into a file of an older
// version: the whole check (the write guard knows only the current version's
// schema), the upgrade, the statements of the current version, the write.
FileStatus ProgramCardFile::upgrade_and_rewrite(const CardRecord& area, const CardRecord* shown) {
  if (int rc = check_before_write(db_); rc != SQLITE_OK) return failed(rc);
  bool upgraded = false;
  if (int rc = upgrade_in_transaction(db_, upgraded); rc != SQLITE_OK) {
    // SQLite's key check refuses a record that the old file keeps under
    // another key than its own: a damaged record, not a damaged database.
    if ((rc & 0xFF) == SQLITE_CONSTRAINT) return FileStatus::damaged_record();
    return (rc & 0xFF) == SQLITE_SCHEMA ? FileStatus::not_a_card_file() : failed(rc);
  }
  reads_ = &current_card_file_version();
  if (int rc = prepare_statements(); rc != SQLITE_OK) return failed(rc);
  return write_counts(area, shown);
}

bool ProgramCardFile::follow_upgrade() {
  const int now = card_file_version(db_);
  if (now == 0 || now == reads_->number) return false;
  reads_ = card_file_version_of(now);
  return prepare_statements() == SQLITE_OK;
}

FileStatus ProgramCardFile::failed(int result_code) {
  const FileStatus status = status_from_sqlite(result_code);
  if (is_damage(result_code)) damaged_ = status;
  return status;
}

FileStatus ProgramCardFile::read_key(CardRecord& area) {
  if (!db_) return FileStatus::not_open();
  if (damaged_.is_failure()) return damaged_;
  db_.start_operation();
  if (!measured_) {
    // Once, at the first read by key (the passes of the reports need none):
    // a file that holds a record too long to read is searched by a pass.
    measured_ = true;
    search_by_pass_ = holds_record_too_long(db_);
    if (search_by_pass_) read_key_.prepare(db_, *reads_, true);
  }
  int rc = read_key_.find(area.card_key());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE && follow_upgrade())
    rc = read_key_.find(area.card_key());
  FileStatus status = FileStatus::ok();
  if (rc == SQLITE_ROW) {
    status = take_record(read_key_.row(), area);
  } else if (rc == SQLITE_DONE) {
    status = FileStatus::invalid_key();
  } else if ((rc & 0xFF) == SQLITE_TOOBIG) {
    // The record of the key is held as text too long to read.
    status = FileStatus::damaged_record();
  } else {
    status = failed(rc);
  }
  read_key_.reset();
  return status;
}

// One transaction that holds the write lock from the read of the record to
// its write, so that no other program's change can fall in between and be
// undone by this one. A file of an older version is upgraded in the same
// transaction, so that an update that is not kept leaves it as it was.
FileStatus ProgramCardFile::update(const CardRecord& area, const CardRecord* shown) {
  if (!db_) return FileStatus::not_open();
  if (damaged_.is_failure()) return damaged_;
  db_.start_operation();
  const CardFileVersion* reads_before = reads_;
  const bool upgrading = reads_->upgrade != nullptr;
  // The upgrade changes the schema: no statement of the old one may be
  // active, and a pass under way ends.
  if (upgrading) release_statements();
  // The upgrade rewrites every page: a batch command's cache for it.
  std::optional<CacheSize> batch;
  if (upgrading) batch.emplace(db_, kBatchCacheKiB);
  FileStatus status = FileStatus::ok();
  {
    Transaction transaction(db_);
    if (!transaction.began()) {
      status = failed(transaction.begin_result());
    } else {
      status = upgrading ? upgrade_and_rewrite(area, shown) : rewrite_counts(area, shown);
      if (status == FileStatus::ok()) {
        if (int rc = transaction.commit(); rc != SQLITE_OK) status = failed(rc);
      }
    }
  }
  if (upgrading) {
    if (status == FileStatus::ok()) {
      // The old version's pages are free now; only speed depends on this.
      compact_card_database(db_);
    } else {
      // Rolled back: the file is of the version it had (or of the one another
      // program gave it meanwhile), and so are the statements.
      const int now = card_file_version(db_);
      reads_ = now != 0 ? card_file_version_of(now) : reads_before;
      if (prepare_statements() != SQLITE_OK && !damaged_.is_failure()) {
        damaged_ = FileStatus::permanent_error();
      }
    }
    // The upgrade changed the file: the write guard checks it all again.
    damage_check_.abandoned();
  } else if (status == FileStatus::ok()) {
    damage_check_.committed();
  } else {
    // An update that is not kept is rolled back by the transaction's guard as
    // it goes; the write guard forgets what it knew, so the next one checks all.
    damage_check_.abandoned();
  }
  // Another program gave the file an older version meanwhile (a restore): the
  // update goes into it as into any file of that version.
  if (!upgrading && status.is_failure() && !damaged_.is_failure() && follow_upgrade()) {
    return update(area, shown);
  }
  return status;
}

// The write guard's check, then the write.
FileStatus ProgramCardFile::rewrite_counts(const CardRecord& area, const CardRecord* shown) {
  if (int rc = damage_check_.before_write(db_); rc != SQLITE_OK) return failed(rc);
  return write_counts(area, shown);
}

// The record as the file holds it now, with the counts of `area` put in.
FileStatus ProgramCardFile::write_counts(const CardRecord& area, const CardRecord* shown) {
  int rc = read_key_.find(area.card_key());
  if (rc != SQLITE_ROW) {
    read_key_.reset();
    return rc == SQLITE_DONE ? FileStatus::invalid_key() : failed(rc);
  }
  CardRecord stored;
  const FileStatus read = take_record(read_key_.row(), stored);
  read_key_.reset();
  if (read.is_failure()) return read;
  // Another program's counts are never written over unseen.
  if (shown != nullptr &&
      (stored.inventory() != shown->inventory() || stored.required() != shown->required())) {
    return FileStatus::changed_since_read();
  }
  stored.set_inventory(area.inventory());
  stored.set_required(area.required());
  bind_parts(rewrite_, stored);
  rc = rewrite_.step();
  rewrite_.reset();
  if (rc != SQLITE_DONE) return failed(rc);
  return sqlite3_changes(db_.get()) == 0 ? FileStatus::invalid_key() : FileStatus::ok();
}

FileStatus ProgramCardFile::start_after(KeyOfReference key, const CardRecord& area) {
  if (!db_) return FileStatus::not_open();
  if (damaged_.is_failure()) return damaged_;
  db_.start_operation();
  if (cursor_) cursor_->reset();
  stepped_ = 0;
  order_ = key;
  cursor_ = key == KeyOfReference::card_key ? &by_card_key_ : &by_last_name_;
  start_ =
      area.field(key == KeyOfReference::card_key ? card_layout::card_key : card_layout::last_name);
  from_lowest_ = start_.find_first_not_of('\0') == std::string::npos;
  // The statements of a version-1 file skip the records up to the key themselves.
  if (reads_->pass_binds_start) cursor_->bind_blob(1, start_);
  pending_ = FileStatus::ok();
  FileStatus status = step_ahead();
  if (status.is_failure() && !damaged_.is_failure() && follow_upgrade()) {
    return start_after(key, area);
  }
  if (status.is_failure()) return status;
  if (!have_ahead_) return FileStatus::invalid_key();
  // Only whether a record follows is known now. The pass itself begins with
  // the first read, so that no lock is held while a program waits for its
  // user in between (the special-code prompt).
  cursor_->rewind();
  stepped_ = 0;
  have_ahead_ = false;
  restart_ = true;
  return FileStatus::ok();
}

FileStatus ProgramCardFile::step_ahead() {
  int rc = SQLITE_ROW;
  while ((rc = cursor_->step()) == SQLITE_ROW) {
    ++stepped_;
    if (reads_->whole_record) {
      bool as_bytes = false;
      const std::string_view record = held_column(*cursor_, 0, as_bytes);
      if (!after_start(key_in(record, order_), as_bytes)) continue;
      have_ahead_ = true;
      return take_kept(*cursor_, record, as_bytes, ahead_);
    }
    const RowParts row = reads_->row(*cursor_);
    const unsigned part = order_ == KeyOfReference::card_key ? 0 : 2;
    if (!reads_->pass_binds_start &&
        !after_start(row.part[part], (row.held_as_bytes & (1U << part)) != 0)) {
      continue;
    }
    have_ahead_ = true;
    return take_parts(row, ahead_);
  }
  // A record too long to read stopped the pass: it goes on where it was with
  // the bounded passes, which name that record.
  if ((rc & 0xFF) == SQLITE_TOOBIG && bound_passes()) return step_ahead();
  have_ahead_ = false;
  cursor_->reset();  // ends the read transaction
  stepped_ = 0;
  return rc == SQLITE_DONE ? FileStatus::ok() : failed(rc);
}

bool ProgramCardFile::bound_passes() {
  if (bounded_passes_ || reads_->pass_by_card_key_bounded == nullptr) return false;
  bounded_passes_ = true;
  const std::size_t read = stepped_;
  cursor_->reset();
  if (prepare_statements() != SQLITE_OK) return false;
  if (reads_->pass_binds_start) cursor_->bind_blob(1, start_);
  for (std::size_t row = 0; row < read; ++row) {
    if (cursor_->step() != SQLITE_ROW) return false;
  }
  return true;
}

// True for a record of the pass that comes after the key it started after:
// one whose key in the pass's order is held as anything but bytes (it sorts
// below every byte key, and is met so that it is reported), or bytes that
// compare above the start as memcmp does. From the lowest key, a start of
// zero bytes as long as any key, that is any key with a byte that is not zero.
bool ProgramCardFile::after_start(std::string_view key, bool held_as_bytes) const {
  if (!held_as_bytes) return true;
  if (from_lowest_ && key.size() <= start_.size()) {
    return key.find_first_not_of('\0') != std::string_view::npos;
  }
  return key > std::string_view(start_);
}

FileStatus ProgramCardFile::read_next(CardRecord& area) {
  if (!db_) return FileStatus::not_open();
  db_.start_operation();
  if (cursor_ == nullptr) return FileStatus::no_start();
  if (damaged_.is_failure()) return damaged_;
  if (restart_) {
    restart_ = false;
    pending_ = step_ahead();
  }
  if (pending_ == FileStatus::damaged_record()) area.set(card_layout::card_key, ahead_.card_key());
  if (pending_.is_failure()) return pending_;
  if (!have_ahead_) return FileStatus::end_of_file();
  area = ahead_;
  pending_ = step_ahead();
  if (order_ == KeyOfReference::last_name && have_ahead_ &&
      ahead_.last_name() == area.last_name()) {
    return FileStatus::same_key_follows();
  }
  return FileStatus::ok();
}

void ProgramCardFile::expect_rewrite() {
  if (!db_ || reads_->upgrade != nullptr || damaged_.is_failure()) return;  // current files only
  if (const char* path = sqlite3_db_filename(db_.get(), "main"); path != nullptr && *path != 0) {
    damage_check_.check_ahead(path);
  }
}

FileStatus ProgramCardFile::close() {
  if (!db_) return FileStatus::not_open();
  damage_check_.drop_ahead();
  release_statements();
  measured_ = false;
  search_by_pass_ = false;
  bounded_passes_ = false;
  damaged_ = FileStatus::ok();
  db_.reset();
  return FileStatus::ok();
}
