// The card file's versions: a version-1 file, as the earlier loader made it,
// is read as it is by dump and check and upgraded by the first writer; a file
// of a newer version is refused and left alone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sstream>

#include "app/registry.h"
#include "store/batch_store.h"
#include "store/program_card_file.h"
#include "store/program_store.h"
#include "testing/card_fixtures.h"
#include "testing/fake_screen.h"
#include "testing/memory_printers.h"
#include "testing/test_folder.h"
#include "testing/tool_fixture.h"

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(SOURCE_DIR) / "tests" / "fixtures";

std::string fixture(const char* name) {
  TestFolder here;
  std::filesystem::copy_file(kFixtures / name, here / "copy");
  return here.read("copy");
}

// The records of a card file in write order, and its version, read without
// writing.
std::vector<std::string> records(const std::filesystem::path& path, int& version) {
  BatchStore store;
  std::vector<std::string> seen;
  EXPECT_EQ(store.open(path, StoreMode::read_only), FileStatus::ok());
  version = store.version();
  EXPECT_EQ(store.for_each(RecordOrder::write,
                           [&](const StoredRecord& r) {
                             seen.emplace_back(r.bytes);
                             return true;
                           }),
            FileStatus::ok());
  return seen;
}

// A version-1 card file as the earlier loader made it, with `cards` cards in
// an order unrelated to their keys.
void write_version_1(const std::filesystem::path& path, int cards) {
  const std::string sql =
      "CREATE TABLE card (seq INTEGER PRIMARY KEY, record BLOB NOT NULL "
      "CHECK (typeof(record) = 'blob' AND length(record) = 100));"
      "CREATE UNIQUE INDEX card_by_key ON card (substr(record, 1, 4));"
      "CREATE INDEX card_by_last_name ON card (substr(record, 16, 20), seq, record);"
      "PRAGMA application_id = 1448432206; PRAGMA user_version = 1;"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
      std::to_string(cards) +
      ") INSERT INTO card (record) SELECT CAST(printf('%03d', 1 + i / 27) || "
      "char(CASE WHEN i % 27 = 0 THEN 32 ELSE 64 + i % 27 END) || 'Player     ' || "
      "printf('%-20s', 'Name' || (i % 37)) || '        000100000200001002' || "
      "printf('%-39s', 'spare ' || i) AS BLOB) FROM n ORDER BY (i * 7919) % " +
      std::to_string(cards) + ";";
  run_sql(path, sql.c_str());
}

}  // namespace

TEST(CardFileVersions, TheVersion1FixtureIsReadAsItIsAndUpgradedByTheFirstWriter) {
  TestFolder folder;
  const std::string v1 = fixture("1948B-version-1");
  const std::string expected = fixture("version-1.records");
  folder.write("1948B", v1);
  ToolRun tool;
  const std::string file = (folder / "1948B").string();

  // Dump and check read version 1 and change nothing.
  ASSERT_EQ(tool({"dump", file}), 0) << tool.err;
  EXPECT_EQ(tool.out, expected);
  ASSERT_EQ(tool({"check", file}), 0) << tool.err;
  EXPECT_NE(tool.out.find(": 8 cards, 9 copies held, 13 copies wanted, card file version 1\n"),
            std::string::npos)
      << tool.out;
  EXPECT_EQ(folder.read("1948B"), v1);

  // A dry run of prices works on an upgraded copy and leaves the file as it
  // was, byte for byte: only a real write upgrades it.
  folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,9.00,9.50\n");
  ASSERT_EQ(tool({"prices", "--dry-run", file, (folder / "guide.csv").string()}), 0) << tool.err;
  EXPECT_NE(tool.out.find("1 card would change; nothing changed (dry run)"), std::string::npos)
      << tool.out;
  EXPECT_TRUE(folder.read("1948B") == v1);
  EXPECT_FALSE(std::filesystem::exists(folder / "1948B-journal"));

  // The first program's open upgrades it: the same records in the same write
  // order, equal last names in write order.
  ProgramCardFile file_of_program(CardFileOptions{folder.path(), 200});
  ASSERT_EQ(file_of_program.open_io("1948B"), FileStatus::ok());
  CardRecord area;
  area.set(card_layout::last_name, std::string(20, '\0'));
  ASSERT_EQ(file_of_program.start_after(KeyOfReference::last_name, area), FileStatus::ok());
  std::vector<std::string> by_name;
  for (FileStatus s = file_of_program.read_next(area); !s.is_end_of_file();
       s = file_of_program.read_next(area)) {
    ASSERT_FALSE(s.is_failure()) << s.text();
    by_name.emplace_back(area.card_key());
  }
  EXPECT_EQ(by_name, (std::vector<std::string>{"006 ", "009 ", "001 ", "005 ", "048 ", "012A",
                                               "012 ", "036 "}));
  file_of_program.close();
  ASSERT_EQ(tool({"dump", file}), 0) << tool.err;
  EXPECT_EQ(tool.out, expected);
  ASSERT_EQ(tool({"check", file}), 0) << tool.err;
  EXPECT_NE(tool.out.find(": 8 cards, 9 copies held, 13 copies wanted, card file version 2\n"),
            std::string::npos)
      << tool.out;
}

TEST(CardFileVersions, AKillDuringTheUpgradeLeavesOneVersionOrTheOther) {
  TestFolder folder;
  write_version_1(folder / "original", 20000);
  int version = 0;
  const std::vector<std::string> expected = records(folder / "original", version);
  ASSERT_EQ(version, 1);
  ASSERT_EQ(expected.size(), 20000U);
  const std::string original = folder.read("original");

  // How long a whole upgrade takes here, to kill at moments spread over it.
  folder.write("timed", original);
  const auto start = std::chrono::steady_clock::now();
  {
    BatchStore store;
    ASSERT_EQ(store.open(folder / "timed", StoreMode::existing), FileStatus::ok());
  }
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);

  std::vector<int> versions;
  for (int step = 0; step <= 10; ++step) {
    folder.write("1948B", original);
    std::filesystem::remove(folder / "1948B-journal");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      BatchStore store;
      _exit(store.open(folder / "1948B", StoreMode::existing).is_failure() ? 1 : 0);
    }
    usleep(static_cast<useconds_t>(whole.count() * step / 10));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(records(folder / "1948B", version), expected) << "killed at step " << step;
    EXPECT_TRUE(version == 1 || version == 2) << version;
    versions.push_back(version);
    // Whatever the kill left, the next writer ends with version 2.
    BatchStore store;
    ASSERT_EQ(store.open(folder / "1948B", StoreMode::existing), FileStatus::ok());
    EXPECT_EQ(store.version(), 2);
    std::vector<std::string> problems;
    EXPECT_EQ(store.integrity_check(problems), FileStatus::ok());
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
  EXPECT_EQ(versions.front(), 1);  // killed before it began
}

TEST(CardFileVersions, AVersion2FileKeepsCardPricesFromItsFirstKeptPriceUpdateOn) {
  TestFolder folder;
  load_cards(folder, {make_card({.number = "001", .buy = "000100", .sell = "000200"}),
                      make_card({.number = "002", .inventory = "001"})});
  // A version-2 file as the release before this one made it.
  run_sql(folder / "1948B", "DROP TABLE card_price; PRAGMA user_version = 2; VACUUM");
  const std::string version_2 = folder.read("1948B");
  const std::string file = (folder / "1948B").string();
  folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,1.50,2.00\n");
  folder.write("bad.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,3,3\n9,,1,1\n");
  ToolRun tool;

  // Reading it, a dry run, a refused update and a program's open and rewrite
  // leave it version 2.
  ASSERT_EQ(tool({"check", file}), 0) << tool.err;
  EXPECT_NE(tool.out.find("card file version 2\n"), std::string::npos) << tool.out;
  ASSERT_EQ(tool({"history", file, "1"}), 0) << tool.err;
  EXPECT_EQ(tool.out, "card 001, Bob Elliott\nno per-card history until the next update\n");
  ASSERT_EQ(tool({"prices", "--dry-run", file, (folder / "guide.csv").string()}), 0) << tool.err;
  EXPECT_EQ(tool({"prices", file, (folder / "bad.csv").string()}), 1);
  EXPECT_EQ(folder.read("1948B"), version_2);
  {
    ProgramCardFile program(CardFileOptions{folder.path(), 200});
    ASSERT_EQ(program.open_io("1948B"), FileStatus::ok());
    CardRecord area;
    area.set_card_number("002");
    ASSERT_EQ(program.read_key(area), FileStatus::ok());
    area.set_inventory("003");
    ASSERT_EQ(program.rewrite(area), FileStatus::ok());
  }
  ASSERT_EQ(tool({"check", file}), 0) << tool.err;
  EXPECT_NE(tool.out.find("card file version 2\n"), std::string::npos) << tool.out;

  // The first update that is kept makes it version 3, with every card's prices.
  ASSERT_EQ(tool({"prices", "--edition", "1949", file, (folder / "guide.csv").string()}), 0)
      << tool.err;
  ASSERT_EQ(tool({"check", file}), 0) << tool.err;
  EXPECT_NE(tool.out.find("card file version 3\n"), std::string::npos) << tool.out;
  ASSERT_EQ(tool({"history", "--csv", file, "001"}), 0) << tool.err;
  EXPECT_NE(tool.out.find(",1949,1.00,1.50,0.50,2.00,2.00,0.00\r\n"), std::string::npos)
      << tool.out;
  ASSERT_EQ(tool({"history", "--csv", file, "2"}), 0) << tool.err;
  EXPECT_NE(tool.out.find(",1949,1.00,1.00,0.00,2.00,2.00,0.00\r\n"), std::string::npos)
      << tool.out;
}

TEST(CardFileVersions, ANewerVersionIsRefusedAndLeftAlone) {
  TestFolder folder;
  load_cards(folder, {make_card({.number = "001"}), make_card({.number = "002"})});
  run_sql(folder / "1948B", "PRAGMA user_version = 4");
  const std::string before = folder.read("1948B");

  ProgramCardFiles card_files(CardFileOptions{folder.path(), 100});
  for (const char* program : {"AA", "AB", "AE"}) {
    FakeScreen screen;
    screen.type("001\n\n\n");
    MemoryPrinters printers;
    Devices devices{screen, card_files, printers};
    EXPECT_EQ(program_registry(devices)(program)->run({"01"}).program_name, "A");
    const std::vector<std::string>& events = screen.events();
    EXPECT_NE(std::find(events.begin(), events.end(), "text 21,40 FILE ERROR 39"), events.end())
        << program;
  }
  folder.write("cards", std::string(make_card({.number = "005"}).bytes()) + "\n");
  folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n001, ,1.00,2.00\n");
  const std::string file = (folder / "1948B").string();
  ToolRun tool;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"dump", file},
           {"check", file},
           {"load", "--replace", file, (folder / "cards").string()},
           {"prices", file, (folder / "guide.csv").string()}}) {
    EXPECT_EQ(tool(args), 1) << args[0];
    EXPECT_NE(tool.err.find("a card file of version 4, made by a newer program than this one"),
              std::string::npos)
        << tool.err;
  }
  EXPECT_EQ(folder.read("1948B"), before);
}
