#pragma once

#include <filesystem>
#include <memory>
#include <utility>

#include "catalogue/card_file.h"

struct SoundMark;

// Where the programs' card files lie, and how long an operation waits for a
// lock held by another program.
struct CardFileOptions {
  CardFileOptions(std::filesystem::path folder_ = ".", int busy_timeout_ms_ = 5000)
      : folder(std::move(folder_)), busy_timeout_ms(busy_timeout_ms_) {}

  std::filesystem::path folder;
  int busy_timeout_ms;
};

// The store that serves the programs (the lookup and the reports): it makes
// their card files, SQLite files in one folder. The tool's batch commands
// use BatchStore (store/batch_store.h) instead.
class ProgramCardFiles final : public CardFiles {
 public:
  explicit ProgramCardFiles(CardFileOptions options = {}) : options_(std::move(options)) {}
  std::unique_ptr<CardFile> make() override;

 private:
  CardFileOptions options_;
  // What this process knows of the card file it last found sound, shared by
  // the card files it makes.
  std::shared_ptr<SoundMark> sound_;
};
