/*
 * Runs count_changes on card files opened read-only: one loaded with four cards, the last then
 * spoiled through SQL, and a version-1 fixture compared with no cards at all. The first test pins
 * the counts and both totals, the second that comparing leaves the file's bytes alone.
 */
#include "store/card_changes.h"

#include <gtest/gtest.h>

#include "testing/card_fixtures.h"
#include "testing/test_folder.h"

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(SOURCE_DIR) / "tests" / "fixtures";

}  // namespace

TEST(CardChanges, CountsCardsByTheirKeysAndTheCollectionBeforeAndAfter) {
  TestFolder folder;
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
  // Not in the file's order, which must not count as a change: 003 is left out, 005 is new, and
  // 002 goes from one copy held to nine.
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
  // Copies held are 2 + 1 + 4; the wanted copies are all 002's, because the one 004 asked for goes
  // uncounted with its unsound record.
  EXPECT_EQ(changes.before.copies_held, 7u);
  EXPECT_EQ(changes.before.copies_wanted, 3u);
  EXPECT_EQ(changes.before.value, 2 * 200u + 1 * 200u + 4 * 1000u);
  EXPECT_EQ(changes.after.cards, 4u);
  EXPECT_EQ(changes.after.copies_held, 12u);
  EXPECT_EQ(changes.after.copies_wanted, 5u);
  EXPECT_EQ(changes.after.value, 300u + 9 * 200u + 2 * 200u);
}

TEST(CardChanges, ReadAVersion1FileAsItIs) {
  TestFolder folder;
  std::filesystem::copy_file(kFixtures / "1948B-version-1", folder / "1948B");
  const std::string bytes = folder.read("1948B");
  {
    BatchStore store;
    ASSERT_EQ(store.open(folder / "1948B", StoreMode::read_only), FileStatus::ok());
    ASSERT_EQ(store.version(), 1);
    std::vector<CardRecord> cards;
    CardChanges changes;
    ASSERT_EQ(count_changes(store, cards, changes), FileStatus::ok());
    EXPECT_GT(changes.removed, 0u);
    // With no new cards every stored record is removed, while `before` counts sound ones only, so
    // equality also shows that the fixture has no unsound record.
    EXPECT_EQ(changes.before.cards, changes.removed);
    EXPECT_EQ(changes.added + changes.changed + changes.unchanged, 0u);
  }
  // Read after the scope has closed the store, so that a write made on closing would show too.
  EXPECT_EQ(folder.read("1948B"), bytes);
}
