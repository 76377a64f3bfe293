#include "store/batch_store.h"

#include <gtest/gtest.h>

#include "shell/number_pattern.h"
#include "store/program_store.h"
#include "testing/card_fixtures.h"
#include "testing/test_folder.h"

namespace {

// 1,200 cards: numbers 1 to 999, then 1 to 201 with the suffix A; every
// fourth one under the same last name, so that the index orders by write
// sequence too.
std::vector<CardRecord> many_cards() {
  std::vector<CardRecord> cards;
  for (int i = 0; i < 1200; ++i) {
    const auto number = static_cast<std::uint64_t>(i % 999 + 1);
    cards.push_back(make_card({.number = to_digits(number, 3),
                               .suffix = i < 999 ? " " : "A",
                               .last = i % 4 == 0 ? "Berra" : "Name" + std::to_string(i),
                               .inventory = "001"}));
  }
  return cards;
}

std::vector<NewPrice> new_prices(const std::vector<CardRecord>& cards) {
  std::vector<NewPrice> prices;
  for (const CardRecord& c : cards) prices.push_back({c.card_key(), "004500", "006000"});
  return prices;
}

}  // namespace

// New prices for most of the file: the last-name index is built again after
// the rows, in the same transaction. The file stays sound with the index in
// its place, a pass in last-name order reads the new prices, and an update
// that is refused or only tried leaves every byte as it was.
TEST(BatchStorePrices, AnUpdateOfMostCardsKeepsTheLastNameIndexWhole) {
  TestFolder folder;
  const std::vector<CardRecord> cards = many_cards();
  load_cards(folder, cards);
  const std::string loaded = folder.read("1948B");
  {
    std::vector<NewPrice> refused = new_prices(cards);
    refused.push_back({"998B", "000100", "000200"});  // a card the file does not hold
    BatchStore store;
    ASSERT_FALSE(store.open(folder / "1948B", StoreMode::existing).is_failure());
    PriceUpdate update;
    ASSERT_EQ(store.update_prices(refused, "2027", true, update), FileStatus::ok());
    EXPECT_EQ(update.missing.size(), 1U);
    EXPECT_FALSE(update.recorded);
    PriceUpdate tried;
    ASSERT_EQ(store.update_prices(new_prices(cards), "2027", false, tried), FileStatus::ok());
    EXPECT_EQ(tried.changes.size(), cards.size());
    EXPECT_FALSE(tried.recorded);
  }
  EXPECT_TRUE(folder.read("1948B") == loaded);
  {
    BatchStore store;
    ASSERT_FALSE(store.open(folder / "1948B", StoreMode::existing).is_failure());
    PriceUpdate update;
    ASSERT_EQ(store.update_prices(new_prices(cards), "2027", true, update), FileStatus::ok());
    EXPECT_TRUE(update.recorded);
    EXPECT_EQ(update.before.value, 1200U * 200);
    EXPECT_EQ(update.after.value, 1200U * 6000);
  }
  BatchStore store;  // its open checks the schema, the index's too
  ASSERT_EQ(store.open(folder / "1948B", StoreMode::read_only), FileStatus::ok());
  std::vector<std::string> problems;
  ASSERT_FALSE(store.integrity_check(problems).is_failure());
  EXPECT_TRUE(problems.empty()) << problems.front();
  ProgramCardFiles files(CardFileOptions{folder.path(), 100});
  const std::unique_ptr<CardFile> file = files.make();
  ASSERT_FALSE(file->open_io("1948B").is_failure());
  CardRecord area = CardRecord::from_bytes(std::string(CardRecord::kSize, '\0'));
  ASSERT_EQ(file->start_after(KeyOfReference::last_name, area), FileStatus::ok());
  std::size_t read = 0;
  std::string last_name;
  for (FileStatus s = file->read_next(area); !s.is_end_of_file(); s = file->read_next(area)) {
    ASSERT_FALSE(s.is_failure()) << s.text();
    EXPECT_EQ(area.sell_price(), "006000");
    EXPECT_LE(last_name, std::string(area.last_name()));
    last_name = area.last_name();
    ++read;
  }
  EXPECT_EQ(read, cards.size());
}
