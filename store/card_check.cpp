#include "store/card_check.h"

#include <string>

std::string record_problem(const StoredRecord& record) {
  // A record under another key than its own is named by the key it is found
  // by, as the programs name it, and so is one too long to read.
  const std::string card = record.fault == RecordFault::wrong_key || !record.whole
                               ? shown_text(record.key)
                               : shown_key(record.bytes);
  return "record " + std::to_string(record.seq) + ", card " + card + ": " +
         record_fault_text(record.fault, record.bytes, record.size, record.type, record.key,
                           record.key_type);
}

void check_card_store(BatchStore& store, CardFileCheck& check, int cache_kib) {
  std::vector<std::string>& problems = check.problems;
  std::vector<std::string> integrity;
  bool integrity_left_out = false;
  if (store.integrity_check(integrity, cache_kib, &integrity_left_out).is_failure()) {
    problems.push_back("the integrity check cannot finish: " + store.error_message());
  }
  for (const std::string& row : integrity) problems.push_back("integrity: " + row);
  check.damaged_file = !problems.empty();
  // In card-key order, the order the file holds them in: a key that comes
  // twice comes twice in a row.
  std::string previous_key;
  const FileStatus read = store.for_each(
      RecordOrder::card_key,
      [&](const StoredRecord& record) {
        ++check.cards;
        if (record.fault != RecordFault::none) {
          problems.push_back(record_problem(record));
          return true;
        }
        const CardRecord card = CardRecord::from_bytes(record.bytes);
        // Put together only for a problem: the pass meets every card.
        const auto at = [&record] {
          return "record " + std::to_string(record.seq) + ", card " + shown_key(record.bytes) +
                 ": ";
        };
        if (card.card_number() == "000") problems.push_back(at() + "card number 000");
        if (has_lower_case_suffix(card)) {
          check.unreachable.push_back(at() + "a lower-case suffix, which no lookup finds");
        }
        if (check.cards > 1 && card.card_key() == previous_key)
          problems.push_back(at() + "is there twice");
        previous_key = card.card_key();
        check.held += digits_value(card.inventory());
        check.wanted += digits_value(card.required());
        return true;
      },
      cache_kib);
  if (read.is_failure()) {
    check.counted_all = false;
    problems.push_back("cannot read every record: " + store.error_message());
  }
  if (integrity_left_out) {
    problems.emplace_back("SQLite's integrity check is left out: a record is too long to read");
  }
}

FileStatus check_card_file(const std::filesystem::path& path, CardFileCheck& check, int cache_kib) {
  check = CardFileCheck();
  BatchStore store;
  const FileStatus opened = store.open(path, StoreMode::read_only);
  if (opened.is_failure()) {
    // The store knows the version of a newer program's card file it refused.
    if (store.version() > BatchStore::current_version()) check.newer_version = store.version();
    check.refusal = store.refusal();
    return opened;
  }
  check.version = store.version();
  check_card_store(store, check, cache_kib);
  return FileStatus::ok();
}
