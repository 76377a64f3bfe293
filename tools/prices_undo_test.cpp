/*
 * Runs the tool's commands on card files in a test folder and checks the undo of price updates,
 * and the dates and editions an update may take, by exit status, printed text and the card file
 * itself. The undo tests first build a price history by running commands, or copy an old card
 * file, so their steps depend on their order. Where a run must change nothing, the file's bytes
 * are read before it and compared after.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/card_fixtures.h"
#include "testing/test_folder.h"
#include "testing/tool_fixture.h"

namespace {

namespace fs = std::filesystem;

struct PricesUndoTest : ToolFixture {
  void guide(const std::string& name, const std::string& rows) {
    // A guide gives prices in whole units and a card holds them in hundredths: the row "1,,2,3"
    // makes card 001's buy price 000200 and its sell price 000300.
    folder.write(name, "card_number,alpha_suffix,buy_price,sell_price\n" + rows);
  }
  // The last line a run printed.
  std::string last_line() const {
    const std::string& text = out.empty() ? err : out;
    // The search starts before the final newline, which it would otherwise find. Text of one line
    // gives npos and is returned whole; the newline stays on, so the expected endings carry it
    // too.
    const std::size_t from = text.rfind('\n', text.size() - 2);
    return text.substr(from == std::string::npos ? 0 : from + 1);
  }
};

std::vector<CardRecord> cards() {
  return {make_card({.number = "001", .buy = "000100", .sell = "000200", .inventory = "002"}),
          make_card({.number = "002", .buy = "000300", .sell = "000400", .inventory = "001"}),
          make_card({.number = "003", .buy = "000500", .sell = "000600"})};
}

}  // namespace

// Two updates, a copy bought and a card repriced by a load between: each undo
// puts back one update, newest first, for the cards it still priced, leaves
// the counts and names the card left; an undo is never undone itself.
TEST_F(PricesUndoTest, EachUndoPutsBackOneUpdateAndNoCount) {
  load_cards(folder, cards());
  // Card 001 is in both guides, 002 only in a.csv and 003 only in b.csv, so each undo has one card
  // to put back that the other leaves alone.
  guide("a.csv", "1,,2,3\n2,,4,5\n");
  guide("b.csv", "1,,6,7\n3,,8,9\n");
  ASSERT_EQ(tool({"prices", path("1948B"), path("a.csv")}), 0) << err;
  // The backup's line names the undo, which keeps the counts, beside the restore.
  EXPECT_NE(out.find("; to put back only this update's prices: vurn-cardfile prices --undo " +
                     path("1948B") + ")\n"),
            std::string::npos)
      << out;
  ASSERT_EQ(tool({"prices", path("1948B"), path("b.csv")}), 0) << err;
  set_held(folder, "002", "007");
  // Taken after both updates and the new count, then edited only in the prices an undo should put
  // back; comparing whole records catches a change to anything else, the count of 007 included.
  std::vector<CardRecord> now = dump_cards(folder);

  ASSERT_EQ(tool({"prices", "--undo", path("1948B")}), 0) << err;
  EXPECT_TRUE(out.starts_with("kept the card file as it was in ")) << out;
  EXPECT_TRUE(out.ends_with("2 cards changed; recorded in the price history as undo of b.csv\n"))
      << out;
  // Card 001 goes back to the prices a.csv gave it, 2.00 and 3.00, not to the 1.00 and 2.00 it was
  // loaded with; card 003, which a.csv does not name, goes back to its loaded prices.
  now[0].set_buy_price("000200");
  now[0].set_sell_price("000300");
  now[2].set_buy_price("000500");
  now[2].set_sell_price("000600");
  EXPECT_EQ(dump_cards(folder), now);

  // Card 001 repriced by a load since a.csv: left, and named.
  std::string fixed;
  // Only the selling price moves; the buy price stays the 2.00 that a.csv gave. One differing
  // price is enough for the undo to leave the card.
  now[0].set_sell_price("009900");
  for (const CardRecord& c : now) fixed += std::string(c.bytes()) + "\n";
  folder.write("cards.txt", fixed);
  ASSERT_EQ(tool({"load", "--replace", "--no-backup", path("1948B"), path("cards.txt")}), 0) << err;
  ASSERT_EQ(tool({"prices", "--undo", "--no-backup", path("1948B")}), 0) << err;
  // With --no-backup no backup line comes first, so the whole output can be compared. The value
  // was 2 x 99.00 + 7 x 5.00 = 233.00 and becomes 198.00 + 7 x 4.00 = 226.00.
  EXPECT_EQ(out,
            "card 001 is left at buy 2.00, sell 99.00: repriced since a.csv\n"
            "card 002: buy 4.00 -> 3.00, sell 5.00 -> 4.00\n"
            "value at selling prices 233.00 -> 226.00, cost to complete 0.00 -> 0.00\n"
            "1 card changed; recorded in the price history as undo of a.csv\n");
  now[1].set_buy_price("000300");
  now[1].set_sell_price("000400");
  EXPECT_EQ(dump_cards(folder), now);
  EXPECT_EQ(now[1].inventory(), "007");

  // Nothing is left to undo, and the undos are not undone.
  const std::string before = folder.read("1948B");
  EXPECT_EQ(tool({"prices", "--undo", path("1948B")}), 1);
  EXPECT_NE(err.find("there is no price update to undo (each one in the price history is undone "
                     "already); nothing changed"),
            std::string::npos)
      << err;
  EXPECT_EQ(folder.read("1948B"), before);
}

// A dry run ends as the undo would: the same lines and status, nothing changed.
TEST_F(PricesUndoTest, ADryRunEndsAsTheUndo) {
  guide("a.csv", "1,,2,3\n");
  guide("b.csv", "1,,9,9\n");
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> first;  // the commands before, {} for none
    int status;
    // The ending for "a load alone" lacks the words about updates undone already, which shows that
    // a load adds no row to the price history.
    const char* ends;
  } const cases[] = {
      {"no history", {}, 1, "there is no price update to undo; nothing changed\n"},
      {"a load alone",
       {{"load", "cards.txt"}},
       1,
       "there is no price update to undo; nothing changed\n"},
      {"one update", {{"prices", "a.csv"}}, 0, "recorded in the price history as undo of a.csv\n"},
      {"repriced since",
       {{"prices", "a.csv"}, {"load", "cards.txt"}},
       1,
       "no card has the prices that a.csv gave it any more, so there is nothing to undo; nothing "
       "changed\n"},
  };
  for (const Case& c : cases) {
    // Each case needs a card file without the history and backups of the case before; removing
    // what is not there, as in the first case, is no error.
    fs::remove_all(folder / "1948B.backups");
    fs::remove(folder / "1948B");
    load_cards(folder, cards());
    std::string fixed;
    for (CardRecord card : cards()) {
      // 9.00 differs from the 3.00 that a.csv gives card 001, so loading these cards after a.csv
      // leaves no card for the undo to put back.
      card.set_sell_price("000900");
      fixed += std::string(card.bytes()) + "\n";
    }
    folder.write("cards.txt", fixed);
    for (const auto& run : c.first) {
      if (run[0] == "load") {
        ASSERT_EQ(tool({"load", "--replace", path("1948B"), path(run[1])}), 0) << err;
      } else {
        ASSERT_EQ(tool({"prices", path("1948B"), path(run[1])}), 0) << err;
      }
    }
    const std::string before = folder.read("1948B");
    // The dry run must come before the real undo, which would use up the update that both are to
    // report on.
    EXPECT_EQ(tool({"prices", "--undo", "--dry-run", path("1948B")}), c.status) << c.name;
    const std::string dry = last_line();
    EXPECT_EQ(folder.read("1948B"), before) << c.name;
    EXPECT_EQ(tool({"prices", "--undo", path("1948B")}), c.status) << c.name;
    EXPECT_TRUE(last_line().ends_with(c.ends)) << c.name << "\n" << out << err;
    std::string real = last_line();
    if (c.status == 0) {
      // A successful undo and its dry run differ only in how the last line closes: "1 card
      // changed; recorded ..." becomes "1 card would change; nothing changed (dry run)". A refusal
      // must read the same in both, so it is compared as it is.
      real.replace(real.find("changed; recorded in the price history as undo of a.csv"),
                   std::string::npos, "would change; nothing changed (dry run)\n");
    }
    EXPECT_EQ(dry, real) << c.name;
  }
}

TEST_F(PricesUndoTest, WrongUsesAreUsageErrors) {
  load_cards(folder, cards());
  guide("a.csv", "1,,2,3\n");
  // Today in UTC is a real day and not a later one, so only its use with --undo can be what is
  // refused.
  const std::string today = [] {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // Ten characters of the date and the closing null.
    char text[11];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return std::string(text);
  }();
  // The dates fail for different reasons: 2026-02-30 has the right form but is no day, "1 June
  // 2026" has the wrong form, and 9999-12-31 is a real day still to come.
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } const cases[] = {
      {{"prices", "--undo", path("1948B"), path("a.csv")}, "--undo takes CARDFILE alone"},
      {{"prices", "--undo", "--edition", "x", path("1948B")}, "--undo takes no --edition"},
      {{"prices", "--undo", "--date", today, path("1948B")}, "--undo takes no --edition or --date"},
      {{"prices", path("1948B")}, "prices takes CARDFILE and GUIDE.csv"},
      {{"prices", "--edition", "undo of a.csv", path("1948B"), path("a.csv")},
       "the edition begins as the rows of the history that are no price update do"},
      {{"prices", "--date", "2026-02-30", path("1948B"), path("a.csv")},
       "the date '2026-02-30' is not a day of the calendar"},
      {{"prices", "--date", "1 June 2026", path("1948B"), path("a.csv")},
       "is not a date such as 2026-06-01"},
      {{"prices", "--date", "9999-12-31", path("1948B"), path("a.csv")}, "is later than today"},
  };
  const std::string before = folder.read("1948B");
  for (const Case& c : cases) {
    // Status 2 marks a wrong use of the command; an undo that finds nothing to put back ends with
    // 1.
    EXPECT_EQ(tool(c.args), 2) << c.says;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.says << "\n" << err;
    EXPECT_EQ(folder.read("1948B"), before) << c.says;
  }
}

// A back-filled guide is kept under its own day, which may not come before
// the day of the last row.
TEST_F(PricesUndoTest, ADateGivesAnUpdateItsOwnDay) {
  load_cards(folder, cards());
  guide("a.csv", "1,,2,3\n");
  guide("b.csv", "1,,4,5\n");
  ASSERT_EQ(tool({"prices", "--date", "2020-02-29", path("1948B"), path("a.csv")}), 0) << err;
  // One day too early is refused and adds no row, so a.csv is still the last row when b.csv is
  // tried again below with the same day as a.csv.
  EXPECT_EQ(tool({"prices", "--date", "2020-02-28", path("1948B"), path("b.csv")}), 2);
  EXPECT_NE(err.find("the date 2020-02-28 is earlier than that of the last row of the price "
                     "history (2020-02-29, a.csv)"),
            std::string::npos)
      << err;
  ASSERT_EQ(tool({"prices", "--date", "2020-02-29", path("1948B"), path("b.csv")}), 0) << err;
  ASSERT_EQ(tool({"history", "--csv", path("1948B")}), 0) << err;
  // The newline before and the comma after tie the match to the start of a row and the whole
  // edition; an update given a date is listed at midnight UTC.
  EXPECT_NE(out.find("\n2020-02-29T00:00:00Z,a.csv,"), std::string::npos) << out;
  EXPECT_NE(out.find("\n2020-02-29T00:00:00Z,b.csv,"), std::string::npos) << out;
}

// A card file of version 3 keeps each card's prices of its updates: its last
// update is undone, in the transaction that upgrades it. One of version 1
// has none to undo.
TEST_F(PricesUndoTest, AnOlderCardFileIsUndoneAsItsPricesAllow) {
  const fs::path fixtures = fs::path(SOURCE_DIR) / "tests" / "fixtures";
  // Copied first, because the undo writes to the card file and the fixture must stay at its old
  // version.
  fs::copy_file(fixtures / "1948B-version-3", folder / "v3");
  ASSERT_EQ(tool({"prices", "--undo", "--no-backup", path("v3")}), 0) << err;
  EXPECT_TRUE(out.ends_with("recorded in the price history as undo of 1950\n")) << out;
  ASSERT_EQ(tool({"history", "--csv", path("v3")}), 0) << err;
  EXPECT_NE(out.find(",undo of 1950,1383.20,1632.50,"), std::string::npos) << out;
  ASSERT_EQ(tool({"check", path("v3")}), 0) << out << err;
  fs::copy_file(fixtures / "1948B-version-1", folder / "v1");
  // The message without "each one in the price history is undone already" shows that the history
  // of this file reads as empty.
  EXPECT_EQ(tool({"prices", "--undo", path("v1")}), 1);
  EXPECT_NE(err.find("there is no price update to undo; nothing changed"), std::string::npos)
      << err;
}
