#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/card_file.h"

// The programs' card file in memory, for the tests of the lookup and the
// reports: the records as stored, in write order, read by key, rewritten and
// passed over in card-key or last-name order with the statuses of the card
// file on disk. A test changes `records` between two calls as another program
// would (a record that is not sound is answered "93"), and has an operation
// answer a status of its choosing instead of doing anything, to see a failure.
class FakeCardFiles final : public CardFiles {
 public:
  // `rewrite` stands for both rewrites, with and without the counts shown.
  enum class Operation { open, read_key, rewrite, start, read_next };

  FakeCardFiles() = default;
  explicit FakeCardFiles(const std::vector<CardRecord>& cards);

  std::unique_ptr<CardFile> make() override;

  // Every record as a card, in write order.
  std::vector<CardRecord> cards() const;
  // From now on `operation` answers `status` and does nothing else.
  void fail(Operation operation, FileStatus status) {
    faults[static_cast<std::size_t>(operation)] = status;
  }

  std::vector<std::string> records;  // 100 bytes each while they are sound
  bool exists = true;                // false: the first open creates it empty ("05")
  int opens = 0;                     // the opens that opened it
  int open_now = 0;                  // the card files that hold it open
  std::array<std::optional<FileStatus>, 5> faults;
};
