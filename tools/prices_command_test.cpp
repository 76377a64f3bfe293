#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "testing/card_fixtures.h"
#include "testing/raw_sql.h"
#include "testing/test_folder.h"
#include "testing/tool_fixture.h"

namespace {

struct PricesTest : ToolFixture {};

}  // namespace

TEST_F(PricesTest, PricesOfANewGuideChangeOnlyThePrices) {
  load_cards(folder, {make_card({.number = "003",
                                 .buy = "016000",
                                 .sell = "020000",
                                 .inventory = "002",
                                 .spare = "kept"}),
                      make_card({.number = "003", .suffix = "A"}), make_card({.number = "004"})});
  const std::vector<CardRecord> before = dump_cards(folder);
  folder.write("guide.csv",
               "card_number,alpha_suffix,buy_price,sell_price\r\n"
               "3,,170,210.5\r\n3,A,1.00,2.00\r\n");
  ASSERT_EQ(tool({"prices", "--dry-run", path("1948B"), path("guide.csv")}), 0) << err;
  EXPECT_NE(out.find("card 003: buy 160.00 -> 170.00, sell 200.00 -> 210.50"), std::string::npos)
      << out;
  EXPECT_NE(out.find("1 card would change"), std::string::npos) << out;
  EXPECT_EQ(dump_cards(folder), before);

  ASSERT_EQ(tool({"prices", path("1948B"), path("guide.csv")}), 0) << err;
  std::vector<CardRecord> expected = before;
  expected[0].set_buy_price("017000");
  expected[0].set_sell_price("021050");
  EXPECT_EQ(dump_cards(folder), expected);
}

TEST_F(PricesTest, PricesWithABadRowOrAnUnknownCardChangeNothing) {
  load_cards(folder, {make_card({.number = "003"}), make_card({.number = "004"})});
  const std::string before = folder.read("1948B");
  folder.write("guide.csv",
               "card_number,alpha_suffix,buy_price,sell_price\n"
               "3,,1,2\n"
               "5,,1,2\n"
               "4,,12.345,2\n"
               "3,,1,2\n"
               "x,,1,2\n");
  EXPECT_EQ(tool({"prices", path("1948B"), path("guide.csv")}), 1);
  for (const char* named :
       {"line 3: card 005 is not in the card file", "line 4: buy_price",
        "line 5: card 003 is listed twice", "line 6: card_number", "nothing changed"}) {
    EXPECT_NE(err.find(named), std::string::npos) << named << "\n" << err;
  }
  EXPECT_EQ(folder.read("1948B"), before);
  folder.write("guide.csv", "card_number,buy_price\n3,1\n");
  EXPECT_EQ(tool({"prices", path("1948B"), path("guide.csv")}), 1);
  EXPECT_NE(err.find("line 1: 'buy_price' where 'alpha_suffix' is expected"), std::string::npos)
      << err;
}

// A write lock that another program holds past the busy timeout is named as
// such, and nothing is written.
TEST_F(PricesTest, ALockHeldByAnotherProgramIsNamed) {
  load_cards(folder, {make_card({.number = "003"})});
  folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n3,,160,200\n");
  const std::string before = folder.read("1948B");
  OtherProgram other(folder / "1948B");
  ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
  EXPECT_EQ(tool({"prices", "--no-backup", path("1948B"), path("guide.csv")}), 1) << out;
  other.exec("ROLLBACK");
  EXPECT_EQ(err, "vurn-cardfile: prices " + path("1948B") +
                     ": cannot write: another program holds the card file's lock; try again "
                     "when it is done; nothing changed\n");
  EXPECT_EQ(folder.read("1948B"), before);
}

// A guide whose prices the card file already has keeps no backup; when
// another program changes a price after the backup's copy was made and
// before the update takes the write lock, the update would change the file
// after all, which the copy does not hold as it was: it is refused, no
// backup is kept, and the other program's change stays.
TEST_F(PricesTest, APriceChangedByAnotherProgramAfterTheBackupIsNotUpdated) {
  load_cards(folder, {make_card({.number = "003", .buy = "016000", .sell = "020000"}),
                      make_card({.number = "004"})});
  folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n3,,160,200\n");
  ASSERT_EQ(tool({"prices", path("1948B"), path("guide.csv")}), 0) << err;
  EXPECT_EQ(out, "0 cards changed\n");

  // The other program's change waits under its write lock, which lets the
  // backup read the file as it was and holds the update back until it commits.
  OtherProgram other(folder / "1948B");
  ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
  ASSERT_TRUE(other.exec(
      "UPDATE card SET record = CAST(substr(record, 1, 43) || '000001' || substr(record, 50) AS "
      "BLOB) WHERE card_key = x'30303320'"));
  // A commit that meets the backup's read lock is tried again, as SQLite lets
  // a COMMIT that was busy be: the transaction stays open until it goes.
  std::jthread commit([&other] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (int tries = 0; !other.exec("COMMIT") && tries < 400; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  EXPECT_EQ(tool({"prices", path("1948B"), path("guide.csv")}), 1) << out;
  commit.join();
  EXPECT_NE(err.find("another program changed the card file after its backup was made; run the "
                     "command again; nothing changed"),
            std::string::npos)
      << err;
  ASSERT_EQ(dump_cards(folder).size(), 2U);
  EXPECT_EQ(std::string(dump_cards(folder)[0].buy_price()), "000001");
  EXPECT_FALSE(std::filesystem::exists(folder / "1948B.backups"));

  // Run again, the look sees the change and the backup keeps it.
  ASSERT_EQ(tool({"prices", path("1948B"), path("guide.csv")}), 0) << err;
  EXPECT_EQ(std::string(dump_cards(folder)[0].buy_price()), "016000");
  EXPECT_TRUE(std::filesystem::exists(folder / "1948B.backups"));
}
