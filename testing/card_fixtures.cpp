/*
 * Builds card records from field values and moves them in and out of real card files, for the
 * tests. Whole sets of cards go in and out through BatchStore, in write order, while a single
 * count is changed through ProgramCardFile, the way a program's update goes. The ASSERT checks
 * inside a helper end that helper only, so the calling test runs on after a failure.
 */
#include "testing/card_fixtures.h"

#include <gtest/gtest.h>

#include "store/batch_store.h"
#include "store/program_card_file.h"

CardRecord make_card(const CardSpec& s) {
  CardRecord r;
  r.set_card_number(s.number);
  r.set_alpha_suffix(s.suffix);
  r.set(card_layout::first_name, s.first);
  r.set(card_layout::last_name, s.last);
  r.set(card_layout::special_code_1, s.code1);
  r.set(card_layout::special_code_2, s.code2);
  r.set_buy_price(s.buy);
  r.set_sell_price(s.sell);
  r.set_inventory(s.inventory);
  r.set_required(s.required);
  r.set(card_layout::spare, s.spare);
  return r;
}

std::vector<CardRecord> numbered_cards(int count,
                                       const std::function<void(int n, CardSpec& card)>& vary) {
  std::vector<CardRecord> cards;
  for (int n = 1; n <= count; ++n) {
    // Adding 1000 and dropping the first digit pads the number: 7 gives "1007", then "007". Above
    // 999 numbers come round again: 1001 gives "2001", then "001".
    CardSpec card{.number = std::to_string(1000 + n).substr(1)};
    vary(n, card);
    cards.push_back(make_card(card));
  }
  return cards;
}

void load_cards(const TestFolder& folder, const std::vector<CardRecord>& cards,
                const std::string& name) {
  BatchStore store;
  ASSERT_FALSE(store.open(folder / name, StoreMode::create).is_failure()) << name;
  bool held_cards = false;
  ASSERT_EQ(store.load(cards, false, held_cards), FileStatus::ok()) << store.error_message();
  ASSERT_FALSE(held_cards) << name << " holds cards already";
}

std::vector<CardRecord> dump_cards(const TestFolder& folder, const std::string& name) {
  std::vector<CardRecord> cards;
  BatchStore store;
  EXPECT_FALSE(store.open(folder / name, StoreMode::read_only).is_failure()) << name;
  EXPECT_EQ(store.for_each(RecordOrder::write,
                           [&](const StoredRecord& record) {
                             EXPECT_EQ(record.fault, RecordFault::none) << "record " << record.seq;
                             cards.push_back(CardRecord::from_bytes(record.bytes));
                             return true;
                           }),
            FileStatus::ok());
  return cards;
}

std::vector<CardRecord> dump_cards_of(const std::filesystem::path& path) {
  BatchStore store;
  std::vector<CardRecord> cards;
  // A file that does not open and one without cards both give an empty list.
  if (store.open(path, StoreMode::read_only).is_failure()) return cards;
  store.for_each(RecordOrder::write, [&](const StoredRecord& r) {
    cards.push_back(CardRecord::from_bytes(r.bytes));
    return true;
  });
  return cards;
}

void set_held(const TestFolder& folder, const char* number, const char* inventory) {
  ProgramCardFile program(CardFileOptions{folder.path(), 200});
  ASSERT_EQ(program.open_io("1948B"), FileStatus::ok());
  CardRecord card;
  card.set_card_number(number);
  // A rewrite puts the counts of the area into the file, so the card is read first: its required
  // count then goes back as it was.
  ASSERT_EQ(program.read_key(card), FileStatus::ok());
  card.set_inventory(inventory);
  ASSERT_EQ(program.rewrite(card), FileStatus::ok());
}
