/*
 * Runs the guard on a database file, with OtherProgram as the second party that holds or tries for
 * locks. Inner blocks fix the moment the guard is destroyed; the row counts and lock attempts
 * after them show whether the changes stayed and the write lock was released.
 */
#include "store/transaction.h"

#include <gtest/gtest.h>

#include "testing/raw_sql.h"
#include "testing/test_folder.h"

namespace {

struct TransactionTest : ::testing::Test {
  TestFolder folder;
  Database db;  // without a busy timeout: a lock held elsewhere fails at once

  void SetUp() override {
    sqlite3* raw = nullptr;
    sqlite3_open((folder / "file").c_str(), &raw);
    db = Database(raw);
    ASSERT_EQ(db.exec("CREATE TABLE t (n INTEGER)"), SQLITE_OK);
  }

  sqlite3_int64 rows() const {
    Statement st;
    EXPECT_EQ(st.prepare(db, "SELECT count(*) FROM t"), SQLITE_OK);
    EXPECT_EQ(st.step(), SQLITE_ROW);
    // count(*) gives a row even for an empty table. The statement is finalised on return, so the
    // count leaves no read lock that could disturb a later check.
    return st.column_int(0);
  }

  // Another program takes the write lock without waiting: nobody holds it.
  bool others_may_write() {
    OtherProgram other(folder / "file");
    return other.exec("PRAGMA busy_timeout = 0; BEGIN IMMEDIATE; ROLLBACK");
  }
};

TEST_F(TransactionTest, HoldsTheWriteLockAndKeepsTheChangesOnlyWhenCommitted) {
  {
    Transaction transaction(db);
    ASSERT_TRUE(transaction.began());
    ASSERT_EQ(db.exec("INSERT INTO t VALUES (1)"), SQLITE_OK);
    EXPECT_FALSE(others_may_write());
  }
  EXPECT_EQ(rows(), 0);
  EXPECT_TRUE(others_may_write());
  {
    Transaction transaction(db);
    ASSERT_EQ(db.exec("INSERT INTO t VALUES (1)"), SQLITE_OK);
    EXPECT_EQ(transaction.commit(), SQLITE_OK);
  }
  EXPECT_EQ(rows(), 1);
  EXPECT_TRUE(others_may_write());
}

TEST_F(TransactionTest, ACommitThatFailsIsRolledBackWhenTheGuardGoes) {
  {
    Transaction transaction(db);
    ASSERT_EQ(db.exec("INSERT INTO t VALUES (1)"), SQLITE_OK);
    {
      // A reader in the middle of its transaction keeps the commit waiting.
      OtherProgram reader(folder / "file");
      ASSERT_TRUE(reader.exec("BEGIN; SELECT count(*) FROM t"));
      // COMMIT cannot write the file while a reader holds its lock, and without a busy handler it
      // fails at once. The mask leaves the primary code.
      EXPECT_EQ(transaction.commit() & 0xFF, SQLITE_BUSY);
    }
  }
  // The failed commit left the transaction open, so the guard's ROLLBACK undid the insert.
  EXPECT_EQ(rows(), 0);
  EXPECT_TRUE(others_may_write());
}

TEST_F(TransactionTest, ABeginThatFailsRollsNothingBackAndKeepsSQLitesWords) {
  OtherProgram other(folder / "file");
  ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
  {
    Transaction transaction(db);
    EXPECT_FALSE(transaction.began());
    EXPECT_EQ(transaction.begin_result() & 0xFF, SQLITE_BUSY);
  }
  // SQLITE_BUSY is not a code for which error_message adds the system's reason, so the words match
  // exactly.
  EXPECT_EQ(db.error_message(), "database is locked");
  other.exec("ROLLBACK");
}

}  // namespace
