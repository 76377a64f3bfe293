#pragma once

#include "store/sqlite_handle.h"

// One transaction on an open connection, begun when the guard is made and
// kept only by commit(). A transaction that began and is not committed when
// the guard goes (an early return, or a COMMIT that failed) is rolled back
// then, after the statements declared after the guard are finalised. The
// rollback overwrites SQLite's words for the failure (error_message()): a
// caller that reports them keeps them before the guard goes.
class Transaction {
 public:
  // Runs `begin`: BEGIN IMMEDIATE takes the write lock at once, so that no
  // other program's change falls between the reads and the writes.
  explicit Transaction(const Database& db, const char* begin = "BEGIN IMMEDIATE")
      : db_(db), begin_result_(db.exec(begin)), open_(begin_result_ == SQLITE_OK) {}
  ~Transaction() {
    if (open_) db_.exec("ROLLBACK");
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // SQLite's result of the begin; when it is not SQLITE_OK there is no
  // transaction, and nothing is rolled back.
  int begin_result() const { return begin_result_; }
  bool began() const { return begin_result_ == SQLITE_OK; }

  // Keeps the changes; SQLite's result. After a failure the transaction is
  // still rolled back when the guard goes.
  int commit() {
    const int rc = db_.exec("COMMIT");
    if (rc == SQLITE_OK) open_ = false;
    return rc;
  }

 private:
  const Database& db_;
  int begin_result_;
  bool open_;
};
