#pragma once

#include <filesystem>
#include <memory>

#include "catalogue/card_file.h"

// Where the programs' card files lie, and how long an operation waits for a
// lock held by another program.
struct CardFileOptions {
  std::filesystem::path folder{"."};
  int busy_timeout_ms = 5000;
};

// The card files of the programs: SQLite files in one folder.
class SqliteCardFiles final : public CardFiles {
 public:
  explicit SqliteCardFiles(CardFileOptions options = {}) : options_(std::move(options)) {}
  std::unique_ptr<CardFile> make() override;

 private:
  CardFileOptions options_;
};
