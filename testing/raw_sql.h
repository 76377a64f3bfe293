#pragma once

#include <filesystem>
#include <memory>
#include <string>

// SQL on a file through a plain SQLite connection, behind the card file's
// back: how a test damages a card file, makes a foreign one, or plays another
// program that holds the card file's lock.

// Runs SQL on the file; the test fails when the SQL does.
void run_sql(const std::filesystem::path& path, const char* sql);

// A connection that stays open, like another program working on the file.
class OtherProgram {
 public:
  explicit OtherProgram(const std::filesystem::path& path);
  ~OtherProgram();
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  // True when the SQL went through; otherwise SQLite's words in `error`.
  bool exec(const char* sql, std::string* error = nullptr);

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};
