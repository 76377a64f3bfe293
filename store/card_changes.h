#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/card_record.h"
#include "catalogue/collection_totals.h"
#include "catalogue/file_status.h"
#include "store/batch_store.h"

// One card that is added, removed or changed, by its card key.
struct CardChange {
  std::string key;                   // as the card file or the new cards hold it
  std::optional<CardRecord> before;  // none: added, or a damaged record
  std::optional<CardRecord> after;   // none: removed
  bool damaged = false;              // the card file's record is not sound
  std::int64_t seq = 0;              // that record's place in the write order
};

// The cards that a list of changes names one by one; a count says how many
// more change. The list stays that short, whatever the cards.
inline constexpr std::size_t kChangesListed = 50;

// What making a set of cards the whole content of a card file would change,
// card by card, matched by their card keys; the write order is not a change.
struct CardChanges {
  std::uint64_t added = 0;      // keys only among the new cards
  std::uint64_t removed = 0;    // keys only in the card file
  std::uint64_t changed = 0;    // keys in both, whose records differ in a byte
  std::uint64_t unchanged = 0;  // keys in both, byte for byte the same
  CollectionTotals before;      // the card file's sound records
  CollectionTotals after;       // the new cards
  // The first record of the card file that is not sound: it is removed or
  // changed like any other, but `before` cannot count it.
  std::optional<DamagedRecord> damaged;
  // The first kChangesListed cards added, removed or changed, in card-key
  // order; the counts above say how many there are in all.
  std::vector<CardChange> cards;
  // The cards in both come in another write order in the new cards.
  bool reordered = false;

  // Making the new cards the content would change no card nor the write
  // order: the card file holds them already, each sound.
  bool none() const { return added == 0 && removed == 0 && changed == 0 && !reordered; }
};

// What making `cards` the content of a card file that holds none changes.
CardChanges all_added(const std::vector<CardRecord>& cards);

// Compares the cards of the open card file with `cards` (each key once), in
// one pass that only reads: it writes nothing, so a dry run may use a store
// opened read-only.
FileStatus count_changes(BatchStore& store, const std::vector<CardRecord>& cards,
                         CardChanges& changes);
