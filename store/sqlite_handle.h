#pragma once

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

// How long an operation waits for a lock that another program holds: at most
// the timeout in all from its first wait, however many statements of the
// operation meet the lock. The clock is read only when there is a wait, not
// for every read of a pass.
struct BusyWait {
  std::chrono::milliseconds timeout{0};
  std::chrono::steady_clock::time_point deadline{};
  bool fresh = true;  // no wait yet in this operation
};

// Owns one SQLite connection; closing it finalises nothing, so statements
// must go first (declare them after the connection).
class Database {
 public:
  Database() = default;
  explicit Database(sqlite3* db) : db_(db) {}
  ~Database() { sqlite3_close_v2(db_); }
  Database(Database&& other) noexcept : db_(other.db_), busy_(std::move(other.busy_)) {
    other.db_ = nullptr;
  }
  Database& operator=(Database&& other) noexcept;

  // Waits for another program's lock up to `timeout_ms` per operation.
  void set_busy_timeout(int timeout_ms);
  // Begins an operation: its waits for locks count afresh.
  void start_operation() const;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* get() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }
  void reset() { *this = Database(); }
  // Runs SQL that takes no parameters and returns no rows.
  int exec(const char* sql) const { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  // SQLite's words for the last failure, and the system's reason when the
  // failure was the system's: "disk I/O error: File too large".
  std::string error_message() const;

 private:
  sqlite3* db_ = nullptr;
  std::unique_ptr<BusyWait> busy_;  // the handler's state, at a stable address
};

// Owns one prepared statement.
class Statement {
 public:
  Statement() = default;
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Prepares SQL on a connection; returns the SQLite result code.
  int prepare(const Database& db, const char* sql);
  sqlite3_stmt* get() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }

  int bind_blob(int index, std::string_view bytes);
  int bind_text(int index, std::string_view text);
  int bind_int(int index, sqlite3_int64 value) { return sqlite3_bind_int64(stmt_, index, value); }
  int step() { return sqlite3_step(stmt_); }
  void reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  // Back to the start, keeping the bound values, so the next step runs the
  // statement again from its beginning.
  void rewind() { sqlite3_reset(stmt_); }
  std::string_view column_blob(int index) const;
  std::string_view column_text(int index) const;
  sqlite3_int64 column_int(int index) const { return sqlite3_column_int64(stmt_, index); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};
