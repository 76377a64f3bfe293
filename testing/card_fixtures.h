#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/card_record.h"
#include "testing/raw_sql.h"
#include "testing/test_folder.h"

// A card for a fixture. Prices are their 6 stored digits, counts their 3.
struct CardSpec {
  std::string number = "001";
  std::string suffix = " ";
  std::string first = "Bob";
  std::string last = "Elliott";
  std::string code1 = "    ";
  std::string code2 = "    ";
  std::string buy = "000100";
  std::string sell = "000200";
  std::string inventory = "000";
  std::string required = "000";
  std::string spare = "";
};
CardRecord make_card(const CardSpec& card);

// Cards numbered 001 to `count` in order, each made from the fields that `vary`
// sets for its number n.
std::vector<CardRecord> numbered_cards(int count,
                                       const std::function<void(int n, CardSpec& card)>& vary);

// Writes the cards, in order, into a new card file named 1948B in the folder,
// through the card store.
void load_cards(const TestFolder& folder, const std::vector<CardRecord>& cards,
                const std::string& name = "1948B");

// Gives card `number` of the card file 1948B in the folder `inventory`
// copies held ("001"), as the lookup's update does: through the programs'
// card file.
void set_held(const TestFolder& folder, const char* number, const char* inventory);

// Every card in the card file, in write order.
std::vector<CardRecord> dump_cards(const TestFolder& folder, const std::string& name = "1948B");
// The same of any card file, without a check: none when it does not open.
std::vector<CardRecord> dump_cards_of(const std::filesystem::path& path);
