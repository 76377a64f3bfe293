#include "store/card_changes.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <utility>

FileStatus count_changes(BatchStore& store, const std::vector<CardRecord>& cards,
                         CardChanges& changes) {
  changes = CardChanges();
  std::map<std::string_view, std::size_t> wanted;  // each key's first place in `cards`
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const CardRecord& card = cards[i];
    wanted.emplace(card.card_key(), i);
    changes.after.add(card);
  }
  std::uint64_t matched = 0;
  std::vector<std::pair<std::int64_t, std::size_t>> places;  // of a card in both: seq, new place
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
    places.emplace_back(record.seq, found->second);
    if (sound && cards[found->second].bytes() == record.bytes) {
      ++changes.unchanged;
    } else {
      ++changes.changed;
    }
    wanted.erase(found);  // a key the file holds twice is matched once
    return true;
  });
  changes.added = cards.size() - matched;
  std::sort(places.begin(), places.end());
  changes.reordered =
      !std::is_sorted(places.begin(), places.end(),
                      [](const auto& a, const auto& b) { return a.second < b.second; });
  return read;
}
