/*
 * Closes, moves and reports on SQLite connections and statements, and limits how long an operation
 * waits for locks. set_busy_timeout gives SQLite a pointer to a BusyWait on the heap;
 * start_operation marks it fresh, so the next wait sets a deadline that the operation's later
 * waits share. Bound values are copied in, while column values come out as views of SQLite's own
 * memory.
 */
#include "store/sqlite_handle.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

#include "shell/stop.h"

namespace {

// SQLite calls this while a lock is held elsewhere: sleep a little and try
// again, until the operation's deadline has passed or a stop is asked for.
int wait_for_lock(void* state, int attempts) {
  auto& wait = *static_cast<BusyWait*>(state);
  const auto now = std::chrono::steady_clock::now();
  if (wait.fresh) {
    // The operation's first wait: its time starts counting now.
    wait.fresh = false;
    wait.deadline = now + wait.timeout;
  }
  // Returning 0 makes SQLite stop waiting and fail the call with SQLITE_BUSY. With a timeout of 0
  // the deadline equals now, so the first call gives up.
  if (now >= wait.deadline || stop::requested() != 0) return 0;
  // The sleep grows from 1 ms (attempts 0) to 20 ms (attempts 19 and on), cut to the time left:
  // with 3 ms to go it asks for 3.
  const auto step = std::chrono::milliseconds(std::min(attempts + 1, 20));
  std::this_thread::sleep_for(
      std::min<std::chrono::steady_clock::duration>(step, wait.deadline - now));
  return 1;
}

}  // namespace

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
    busy_ = std::move(other.busy_);
  }
  return *this;
}

std::string Database::error_message() const {
  if (db_ == nullptr) return "no connection";
  std::string words = sqlite3_errmsg(db_);
  // The low byte is the primary code: SQLITE_IOERR_WRITE, 778, gives 10, SQLITE_IOERR.
  const int primary = sqlite3_errcode(db_) & 0xFF;
  int system = sqlite3_system_errno(db_);
  // The unix VFS keeps the error of the card file's last failed call.
  if (system == 0) sqlite3_file_control(db_, "main", SQLITE_FCNTL_LAST_ERRNO, &system);
  if ((primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN) &&
      system != 0) {
    words += std::string(": ") + std::strerror(system);
  }
  return words;
}

void Database::set_busy_timeout(int timeout_ms) {
  busy_ = std::make_unique<BusyWait>();
  busy_->timeout = std::chrono::milliseconds(timeout_ms);
  start_operation();
  sqlite3_busy_handler(db_, wait_for_lock, busy_.get());
}

void Database::start_operation() const {
  if (busy_) busy_->fresh = true;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

int Statement::prepare(const Database& db, const char* sql) {
  sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  return sqlite3_prepare_v3(db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
}

int Statement::bind_blob(int index, std::string_view bytes) {
  return sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                           SQLITE_TRANSIENT);
}

int Statement::bind_text(int index, std::string_view text) {
  return sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT);
}

std::string_view Statement::column_blob(int index) const {
  // A NULL and an empty blob both come out as an empty view. The view holds only until the next
  // step, reset or finalise.
  const void* p = sqlite3_column_blob(stmt_, index);
  const int n = sqlite3_column_bytes(stmt_, index);
  return p ? std::string_view(static_cast<const char*>(p), static_cast<std::size_t>(n))
           : std::string_view();
}

std::string_view Statement::column_text(int index) const {
  const unsigned char* p = sqlite3_column_text(stmt_, index);
  // Asked for after the text, because fetching it may convert the value: the integer 42 becomes 2
  // bytes.
  const int n = sqlite3_column_bytes(stmt_, index);
  return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n))
           : std::string_view();
}
