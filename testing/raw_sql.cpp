// Linked into the tests only: SQL behind the card file's back.
#include "testing/raw_sql.h"

#include <gtest/gtest.h>

#include "store/sqlite_handle.h"

// Kept out of the header, so that users of OtherProgram need not see the SQLite handle.
struct OtherProgram::Connection {
  Database db;
};

void run_sql(const std::filesystem::path& path, const char* sql) {
  OtherProgram other(path);
  std::string error;
  EXPECT_TRUE(other.exec(sql, &error)) << sql << ": " << error;
}

OtherProgram::OtherProgram(const std::filesystem::path& path)
    : connection_(std::make_unique<Connection>()) {
  sqlite3* raw = nullptr;
  sqlite3_open(path.c_str(), &raw);
  connection_->db = Database(raw);
}

OtherProgram::~OtherProgram() = default;

// SQLite allocates the message, so it is copied into `error` before it is freed. On success it
// stays null: `error` keeps its old value, and sqlite3_free accepts the null.
bool OtherProgram::exec(const char* sql, std::string* error) {
  char* message = nullptr;
  const int rc = sqlite3_exec(connection_->db.get(), sql, nullptr, nullptr, &message);
  if (error != nullptr && message != nullptr) *error = message;
  sqlite3_free(message);
  return rc == SQLITE_OK;
}
