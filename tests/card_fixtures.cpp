/*
 * Builds card records for tests and moves them through the cardfile tool, called in process:
 * records become lines of text that "load" turns into a card file, and the lines "dump" prints
 * become records again. SQL can be run on a file directly, past the tool.
 */
#include "card_fixtures.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sstream>

#include "tools/cardfile_tool.h"

CardRecord make_card(const CardSpec& s) {
  CardRecord r;
  r.set_card_number(s.number);
  r.set_alpha_suffix(s.suffix);
  r.set(card_layout::first_name, s.first);
  r.set(card_layout::last_name, s.last);
  r.set(card_layout::special_code_1, s.code1);
  r.set(card_layout::special_code_2, s.code2);
  // Prices are digit strings with two implied decimals: "001250" is 12.50.
  r.set_buy_price(s.buy);
  r.set_sell_price(s.sell);
  r.set_inventory(s.inventory);
  r.set_required(s.required);
  r.set(card_layout::spare, s.spare);
  return r;
}

void load_cards(const TestFolder& folder, const std::vector<CardRecord>& cards,
                const std::string& name) {
  std::string input;
  for (const CardRecord& c : cards) input += std::string(c.bytes()) + "\n";
  folder.write("cards.txt", input);
  std::ostringstream out;
  std::ostringstream err;
  const int status =
      cardfile_tool({"load", (folder / name).string(), (folder / "cards.txt").string()}, out, err);
  // A fatal assertion returns from this function only, so the calling test carries on after a
  // failed load.
  ASSERT_EQ(status, 0) << err.str();
}

void run_sql(const std::filesystem::path& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  char* error = nullptr;
  // The message stays null on success, hence the guard; sqlite3_free accepts null.
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

std::vector<CardRecord> dump_cards(const TestFolder& folder, const std::string& name) {
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(cardfile_tool({"dump", (folder / name).string()}, out, err), 0) << err.str();
  std::vector<CardRecord> cards;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) cards.push_back(CardRecord::from_bytes(line));
  return cards;
}
