/*
 * Tests how a stored card file is compared with a new list of cards. Each test sets up a card file
 * in a folder of its own, opens it read-only through BatchStore and hands it with the new cards to
 * count_changes, which fills a CardChanges with counts, totals and a list of changes. Raw SQL
 * alters a file only before the store opens it. The last test also calls all_added, which takes
 * the new cards alone.
 */
#include "store/card_changes.h"

#include <gtest/gtest.h>

#include "testing/card_fixtures.h"
#include "testing/raw_sql.h"
#include "testing/test_folder.h"

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(SOURCE_DIR) / "tests" / "fixtures";

}  // namespace

TEST(CardChanges, CountsCardsByTheirKeysAndTheCollectionBeforeAndAfter) {
  TestFolder folder;
  // The load order gives the cards seq 1 to 4, so the UPDATE below reaches card 004. It puts three
  // bytes in place of three, so the record keeps its length.
  load_cards(folder, {
                         make_card({.number = "001", .sell = "000200", .inventory = "002"}),
                         make_card({.number = "002", .inventory = "001", .required = "003"}),
                         make_card({.number = "003", .sell = "001000", .inventory = "004"}),
                         make_card({.number = "004", .required = "001"}),
                     });
  // Card 004 becomes unsound behind the store's back.
  run_sql(
      folder / "1948B",
      "UPDATE card SET record = CAST(substr(record, 1, 55) || 'ab1' || substr(record, 59) AS BLOB) "
      "WHERE seq = 4");
  // Not in key order, so the counts have to come from matching keys, not places.
  const std::vector<CardRecord> cards = {
      make_card({.number = "005", .sell = "000300", .inventory = "001", .required = "002"}),
      make_card({.number = "002", .inventory = "009", .required = "003"}),
      make_card({.number = "001", .sell = "000200", .inventory = "002"}),
      make_card({.number = "004"}),
  };
  BatchStore store;
  ASSERT_EQ(store.open(folder / "1948B", StoreMode::read_only), FileStatus::ok());
  CardChanges changes;
  ASSERT_EQ(count_changes(store, cards, changes), FileStatus::ok());
  EXPECT_EQ(changes.added, 1u);      // 005
  EXPECT_EQ(changes.removed, 1u);    // 003
  EXPECT_EQ(changes.changed, 2u);    // 002, and 004 whose record is not sound
  EXPECT_EQ(changes.unchanged, 1u);  // 001
  ASSERT_TRUE(changes.damaged.has_value());
  EXPECT_EQ(changes.damaged->seq, 4);
  // Before: the three sound records; after: the new cards.
  EXPECT_EQ(changes.before.cards, 3u);
  EXPECT_EQ(changes.before.copies_held, 7u);
  // Card 002 wants these 3; the 1 that card 004 wanted is left out with its damaged record.
  EXPECT_EQ(changes.before.copies_wanted, 3u);
  EXPECT_EQ(changes.before.value, 2 * 200u + 1 * 200u + 4 * 1000u);
  EXPECT_EQ(changes.after.cards, 4u);
  EXPECT_EQ(changes.after.copies_held, 12u);
  EXPECT_EQ(changes.after.copies_wanted, 5u);
  // Price times copies held: 300 + 1800 + 400 = 2500. Card 002 names no price and gets 200 from
  // make_card.
  EXPECT_EQ(changes.after.value, 300u + 9 * 200u + 2 * 200u);
}

TEST(CardChanges, ReadAVersion1FileAsItIs) {
  TestFolder folder;
  std::filesystem::copy_file(kFixtures / "1948B-version-1", folder / "1948B");
  const std::string bytes = folder.read("1948B");
  {
    // The inner block closes the store before the file's bytes are compared again.
    BatchStore store;
    ASSERT_EQ(store.open(folder / "1948B", StoreMode::read_only), FileStatus::ok());
    ASSERT_EQ(store.version(), 1);
    std::vector<CardRecord> cards;
    CardChanges changes;
    ASSERT_EQ(count_changes(store, cards, changes), FileStatus::ok());
    EXPECT_GT(changes.removed, 0u);
    // With no new cards each record counts as removed, and the equality shows that all of them
    // were sound.
    EXPECT_EQ(changes.before.cards, changes.removed);
    EXPECT_EQ(changes.added + changes.changed + changes.unchanged, 0u);
  }
  EXPECT_EQ(folder.read("1948B"), bytes);
}

// However many cards change, the list holds only the first in card-key order,
// also past a record kept under a key held as text, which the pass meets
// before every other and which sorts after them.
TEST(CardChanges, ListsOnlyTheFirstChangesInCardKeyOrder) {
  const auto none = [](int, CardSpec&) {};
  const std::vector<CardRecord> held = numbered_cards(150, none);
  TestFolder folder;
  load_cards(folder, held);
  run_sql(folder / "1948B",
          "INSERT INTO card SELECT CAST('999 ' AS TEXT), 999, CAST('999 ' || substr(record, 5) AS "
          "TEXT) FROM card WHERE seq = 1");
  const std::vector<CardRecord> all = numbered_cards(250, none);
  const std::vector<CardRecord> cards(all.rbegin(), all.rend() - 100);  // 250 down to 101
  BatchStore store;
  ASSERT_EQ(store.open(folder / "1948B", StoreMode::read_only), FileStatus::ok());
  CardChanges changes;
  ASSERT_EQ(count_changes(store, cards, changes), FileStatus::ok());
  EXPECT_EQ(changes.removed, 101u);  // 001 to 100, and the record kept under a text key
  EXPECT_EQ(changes.added, 100u);    // 151 to 250
  EXPECT_EQ(changes.unchanged, 50u);
  // Of 201 changes only the first 50 are kept, here the removed cards 001 to 050.
  ASSERT_EQ(changes.cards.size(), kChangesListed);
  for (std::size_t i = 0; i < kChangesListed; ++i) {
    EXPECT_EQ(changes.cards[i].key, all[i].card_key()) << i;
    EXPECT_FALSE(changes.cards[i].after) << i;
  }
  const CardChanges new_file = all_added(cards);
  ASSERT_EQ(new_file.cards.size(), kChangesListed);
  // The cards came in from 250 down, yet the list starts at the lowest key.
  EXPECT_EQ(new_file.cards.front().key, "101 ");
  EXPECT_EQ(new_file.cards.back().key, "150 ");
}
