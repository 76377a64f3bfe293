/*
 * Indexes the new cards by key, then passes once over the card file and counts each stored record
 * as removed, changed or unchanged; new cards that met no record are the added ones.
 */
#include "store/card_changes.h"

#include <map>
#include <string>
#include <string_view>

FileStatus count_changes(BatchStore& store, const std::vector<CardRecord>& cards,
                         CardChanges& changes) {
  changes = CardChanges();
  std::map<std::string_view, const CardRecord*> wanted;
  for (const CardRecord& card : cards) {
    wanted.emplace(card.card_key(), &card);
    changes.after.add(card);
  }
  std::uint64_t matched = 0;
  const FileStatus read = store.for_each(RecordOrder::card_key, [&](const StoredRecord& record) {
    const std::string_view key = record.bytes.substr(0, card_layout::card_key.width);
    const auto found = wanted.find(key);
    const bool sound = record.fault == RecordFault::none;
    if (sound) {
      changes.before.add(CardRecord::from_bytes(record.bytes));
    } else if (!changes.damaged) {
      changes.damaged =
          DamagedRecord{record.seq,   std::string(record.bytes), std::string(record.type),
                        record.fault, std::string(record.key),   std::string(record.key_type)};
    }
    if (found == wanted.end()) {
      ++changes.removed;
      return true;
    }
    ++matched;
    // An unsound record counts as changed even if its bytes equal the new card's: the fault may
    // lie in its type or the key it is filed under.
    if (sound && found->second->bytes() == record.bytes) {
      ++changes.unchanged;
    } else {
      ++changes.changed;
    }
    wanted.erase(found);  // a key the file holds twice is matched once
    return true;
  });
  // Holds only while each key comes once in `cards`; after a failed read it also counts cards the
  // pass never reached.
  changes.added = cards.size() - matched;
  return read;
}
