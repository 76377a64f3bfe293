#include "store/card_changes.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace {

// The changes listed, in card-key order (those of one key in the order they
// came), cut to the first kChangesListed.
void keep_first(std::vector<CardChange>& cards) {
  std::stable_sort(cards.begin(), cards.end(),
                   [](const CardChange& a, const CardChange& b) { return a.key < b.key; });
  if (cards.size() > kChangesListed) cards.erase(cards.begin() + kChangesListed, cards.end());
}

// One more change listed: the list is cut whenever it holds twice as many as
// it keeps, so it never holds more, and no change that comes later can put
// one that was cut back among the first.
void add_listed(std::vector<CardChange>& cards, CardChange change) {
  cards.push_back(std::move(change));
  if (cards.size() == 2 * kChangesListed) keep_first(cards);
}

}  // namespace

CardChanges all_added(const std::vector<CardRecord>& cards) {
  CardChanges changes;
  for (const CardRecord& card : cards) {
    changes.after.add(card);
    add_listed(changes.cards, {std::string(card.card_key()), std::nullopt, card});
  }
  changes.added = cards.size();
  keep_first(changes.cards);
  return changes;
}

FileStatus count_changes(BatchStore& store, const std::vector<CardRecord>& cards,
                         CardChanges& changes) {
  changes = CardChanges();
  std::map<std::string_view, std::size_t> wanted;  // each key's first place in `cards`
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const CardRecord& card = cards[i];
    wanted.emplace(card.card_key(), i);
    changes.after.add(card);
  }
  std::vector<bool> matched(cards.size(), false);
  std::vector<std::pair<std::int64_t, std::size_t>> places;  // of a card in both: seq, new place
  const FileStatus read = store.for_each(RecordOrder::card_key, [&](const StoredRecord& record) {
    const std::string_view key = record.bytes.substr(0, card_layout::card_key.width);
    const auto found = wanted.find(key);
    const bool sound = record.fault == RecordFault::none;
    CardChange change{std::string(sound ? key : record.key), std::nullopt, std::nullopt, !sound,
                      record.seq};
    if (sound) {
      change.before = CardRecord::from_bytes(record.bytes);
      changes.before.add(*change.before);
    } else if (!changes.damaged) {
      changes.damaged = DamagedRecord::copy_of(record);
    }
    if (found == wanted.end()) {
      ++changes.removed;
      add_listed(changes.cards, std::move(change));
      return true;
    }
    matched[found->second] = true;
    places.emplace_back(record.seq, found->second);
    if (sound && cards[found->second].bytes() == record.bytes) {
      ++changes.unchanged;
    } else {
      ++changes.changed;
      change.after = cards[found->second];
      add_listed(changes.cards, std::move(change));
    }
    wanted.erase(found);  // a key the file holds twice is matched once
    return true;
  });
  for (std::size_t i = 0; i < cards.size(); ++i) {
    if (matched[i]) continue;
    ++changes.added;
    add_listed(changes.cards, {std::string(cards[i].card_key()), std::nullopt, cards[i]});
  }
  keep_first(changes.cards);
  std::sort(places.begin(), places.end());
  changes.reordered =
      !std::is_sorted(places.begin(), places.end(),
                      [](const auto& a, const auto& b) { return a.second < b.second; });
  return read;
}
