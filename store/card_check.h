#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/file_status.h"
#include "store/batch_store.h"

// What a check of a card file found: its cards and copies, and every problem
// in the words of the tool's messages ("record 3, card \"003 \": ...").
struct CardFileCheck {
  std::uint64_t cards = 0;
  std::uint64_t held = 0;
  std::uint64_t wanted = 0;
  std::vector<std::string> problems;
  // Sound records that no lookup finds, their suffix a lower-case letter (as
  // an earlier load kept it): check names them, but a backup keeps them.
  std::vector<std::string> unreachable;
  // False when the pass over the records could not go to the end of the file:
  // the counts are then those of the records read before it stopped.
  bool counted_all = true;
  // Whether SQLite's integrity check found the file itself damaged (or could
  // not finish), beside any damaged record: no write goes into such a file.
  bool damaged_file = false;
  // When the file would not open: the version in its marks if it is a card
  // file of a newer program than this one, otherwise 0.
  int newer_version = 0;
  // When the file would not open as not a card file: why, and what to do.
  std::string refusal;
  // The version of the card file checked: 1 is read as it is.
  int version = 0;

  bool sound() const { return problems.empty(); }
};

// Checks the open card file: SQLite's integrity check, and every record by
// the rule of a sound record, for card 000 and for a key that comes twice.
// `cache_kib` is the page cache of SQLite's check and of the pass (0: a batch
// command's).
void check_card_store(BatchStore& store, CardFileCheck& check, int cache_kib = 0);

// Opens the file read-only as a card file that this program reads, and checks
// it. A file that does not open gives its status and is not checked.
FileStatus check_card_file(const std::filesystem::path& path, CardFileCheck& check,
                           int cache_kib = 0);

// A record that breaks the rule of a sound record, for a message.
std::string record_problem(const StoredRecord& record);
