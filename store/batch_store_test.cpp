#include "store/batch_store.h"

#include <gtest/gtest.h>

#include <tuple>

#include "shell/number_pattern.h"
#include "store/program_store.h"
#include "store/sqlite_handle.h"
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

// Each listed card is changed, left as it is, or named as missing or damaged,
// whatever the order of the guide; the changes come in the guide's order, and
// an update with a missing or damaged card leaves every byte as it was.
TEST(BatchStorePrices, EachListedCardIsChangedKeptOrNamed) {
  const auto card = [](const char* number) { return make_card({.number = number}); };
  const std::vector<CardRecord> cards{card("001"), card("002"), card("003"), card("004"),
                                      card("005")};
  const std::vector<NewPrice> guide{
      {"004 ", "004500", "006000"}, {"002 ", "000100", "000200"},   // its prices as they are
      {"003 ", "000300", "000400"}, {"009 ", "000300", "000400"},   // not in the file
      {"001 ", "000700", "000800"}, {"008 ", "000300", "000400"}};  // nor this
  const auto keys_of = [](const PriceUpdate& update) {
    std::vector<std::string> keys;
    for (const PriceUpdate::Change& c : update.changes) keys.emplace_back(c.after.card_key());
    return keys;
  };
  {
    TestFolder folder;
    load_cards(folder, cards);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "1948B").c_str(), &raw), SQLITE_OK);
    const Database damage(raw);
    // Card 003's copies held are no digits.
    ASSERT_EQ(damage.exec("UPDATE card SET record = CAST(substr(record, 1, 55) || 'XXXX' || "
                          "substr(record, 60) AS BLOB) WHERE card_key = CAST('003 ' AS BLOB)"),
              SQLITE_OK);
    const std::string damaged = folder.read("1948B");
    BatchStore store;
    ASSERT_FALSE(store.open(folder / "1948B", StoreMode::existing).is_failure());
    for (const bool commit : {true, false}) {
      PriceUpdate update;
      ASSERT_EQ(store.update_prices(guide, "2027", commit, update), FileStatus::ok());
      EXPECT_EQ(update.missing, (std::vector<std::size_t>{3, 5}));
      EXPECT_EQ(update.unsound, std::vector<std::size_t>{2});
      EXPECT_EQ(keys_of(update), (std::vector<std::string>{"004 ", "001 "}));
      EXPECT_FALSE(update.recorded);
    }
    EXPECT_TRUE(folder.read("1948B") == damaged);
  }
  TestFolder folder;
  load_cards(folder, cards);
  BatchStore store;
  ASSERT_FALSE(store.open(folder / "1948B", StoreMode::existing).is_failure());
  PriceUpdate update;
  ASSERT_EQ(store.update_prices({guide[0], guide[1]}, "2027", true, update), FileStatus::ok());
  EXPECT_TRUE(update.recorded);
  EXPECT_EQ(keys_of(update), std::vector<std::string>{"004 "});
  for (const auto& [key, buy_before, buy_after] :
       {std::tuple{"004 ", 100U, 4500U}, std::tuple{"002 ", 100U, 100U}}) {
    CardPriceHistory history;
    ASSERT_EQ(store.card_price_history(key, history), FileStatus::ok());
    ASSERT_EQ(history.rows.size(), 1U) << key;
    EXPECT_EQ(history.rows[0].buy_before, buy_before) << key;
    EXPECT_EQ(history.rows[0].buy_after, buy_after) << key;
  }
}

// A load asks whether it may commit once everything is written and before
// anything is kept (a reader of this small file still finds the old cards
// then). Told no, it leaves every byte of the file as it was; told yes, the
// new cards are the file's.
TEST(BatchStoreLoad, CommitsOnlyWhenAskedRightBeforeItAndToldYes) {
  TestFolder folder;
  const std::vector<CardRecord> cards = many_cards();
  load_cards(folder, cards);
  const std::string loaded = folder.read("1948B");
  const std::vector<CardRecord> fewer(cards.begin(), cards.begin() + 500);
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    BatchStore store;
    ASSERT_FALSE(store.open(folder / "1948B", StoreMode::existing).is_failure());
    int asked = 0;
    bool held_cards = false;
    const FileStatus loaded_status =
        store.load(fewer, true, held_cards, "load --replace of fewer", [&] {
          ++asked;
          EXPECT_EQ(dump_cards(folder), cards);  // nothing kept yet
          return yes;
        });
    EXPECT_EQ(asked, 1);
    if (yes) {
      EXPECT_EQ(loaded_status, FileStatus::ok()) << store.error_message();
      EXPECT_EQ(dump_cards(folder), fewer);
    } else {
      EXPECT_EQ(loaded_status, FileStatus::other_failure());
      EXPECT_EQ(folder.read("1948B"), loaded);
    }
  }
}
