// The card file's versions: a file of version 1, 2 or 3, as the earlier
// programs made it, is read as it is by dump, check and the programs and
// upgraded by the first write; a file of a newer version is refused and left
// alone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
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
#include "tools/card_csv.h"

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

// A card file of `version` (1, 2 or 3) as the earlier programs made it, with
// `cards` cards in an order unrelated to their keys; one of version 3 holds
// the prices of every card in one update.
void write_old_version(const std::filesystem::path& path, int version, int cards) {
  std::string sql =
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
  if (version >= 2) {
    sql +=
        "ALTER TABLE card RENAME TO whole;"
        "CREATE TABLE card (card_key BLOB PRIMARY KEY, seq INTEGER NOT NULL, first_name BLOB "
        "NOT NULL, last_name BLOB NOT NULL, rest BLOB NOT NULL) WITHOUT ROWID;"
        "INSERT INTO card SELECT substr(record, 1, 4), seq, substr(record, 5, 11), "
        "substr(record, 16, 20), substr(record, 36) FROM whole ORDER BY substr(record, 1, 4);"
        "DROP TABLE whole;"
        "CREATE INDEX card_by_last_name ON card (last_name, seq, first_name, rest);"
        "CREATE TABLE price_history (seq INTEGER PRIMARY KEY, at TEXT NOT NULL, edition TEXT NOT "
        "NULL, value_before INTEGER NOT NULL, value_after INTEGER NOT NULL, cost_before INTEGER "
        "NOT NULL, cost_after INTEGER NOT NULL);"
        "PRAGMA user_version = 2;";
  }
  if (version >= 3) {
    sql +=
        "CREATE TABLE card_price (card_key BLOB NOT NULL, update_seq INTEGER NOT NULL, "
        "buy_before INTEGER NOT NULL, buy_after INTEGER NOT NULL, sell_before INTEGER NOT NULL, "
        "sell_after INTEGER NOT NULL, PRIMARY KEY (card_key, update_seq)) WITHOUT ROWID;"
        "INSERT INTO price_history VALUES (1, '1949-03-01T10:00:00Z', '1949', 0, 0, 0, 0);"
        "INSERT INTO card_price SELECT card_key, 1, seq, seq + 1, seq + 2, seq + 3 FROM card;"
        "PRAGMA user_version = 3;";
  }
  sql += "VACUUM;";
  run_sql(path, sql.c_str());
}

// Every card's prices of every update in a card file, or of the update
// `update_seq`, in one string.
std::string card_prices(const std::filesystem::path& path, int update_seq = 0) {
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  Database db(raw);
  Statement st;
  EXPECT_EQ(st.prepare(db,
                       "SELECT group_concat(hex(card_key) || ' ' || update_seq || ' ' || "
                       "buy_before || ' ' || buy_after || ' ' || sell_before || ' ' || "
                       "sell_after, ',') FROM (SELECT * FROM card_price "
                       "WHERE ?1 = 0 OR update_seq = ?1 ORDER BY card_key, update_seq)"),
            SQLITE_OK);
  st.bind_int(1, update_seq);
  EXPECT_EQ(st.step(), SQLITE_ROW);
  return std::string(st.column_text(0));
}

// The cards of a dump's output, one record a line.
std::vector<CardRecord> records_of(const std::string& dumped) {
  std::vector<CardRecord> cards;
  std::istringstream in(dumped);
  for (std::string line; std::getline(in, line);) cards.push_back(CardRecord::from_bytes(line));
  return cards;
}

// What a report program prints over the card file 1948B in `folder`.
std::string report(const TestFolder& folder, const char* program) {
  FakeScreen screen;
  screen.type("RC\n\n\n");
  MemoryPrinters printers;
  ProgramCardFiles card_files(CardFileOptions{folder.path(), 200});
  Devices devices{screen, card_files, printers};
  EXPECT_EQ(program_registry(devices)(program)->run({"01"}).program_name, "A") << program;
  return printers.printed;
}

// `check` finds the card file `file` sound and says `said` of it ("8 cards,
// ..., card file version 4", or the end of it).
void expect_check_says(ToolRun& tool, const std::string& file, const std::string& said) {
  ASSERT_EQ(tool({"check", file}), 0) << tool.err;
  EXPECT_NE(tool.out.find(said + "\n"), std::string::npos) << tool.out;
}

// Dump and check read the older card file `file` as it is: it dumps as
// `dumped`, and check says its counts and `version`.
void expect_read_as_it_is(ToolRun& tool, const std::string& file, const std::string& dumped,
                          int version) {
  ASSERT_EQ(tool({"dump", file}), 0) << tool.err;
  EXPECT_EQ(tool.out, dumped);
  expect_check_says(
      tool, file,
      ": 8 cards, 9 copies held, 13 copies wanted, card file version " + std::to_string(version));
}

// Every report prints over the older card file in `folder` what it prints for
// the same cards (it dumps as `dumped`) in a file of the current version, and
// leaves its bytes `before`.
void expect_reports_as_current(const TestFolder& folder, const std::string& dumped,
                               const std::string& before) {
  TestFolder current;
  load_cards(current, records_of(dumped));
  for (const char* program : {"AB", "AC", "AD", "AE", "AF"}) {
    EXPECT_EQ(report(folder, program), report(current, program)) << program;
    EXPECT_EQ(folder.read("1948B"), before) << program;
  }
}

// The automatic backups kept of the card file 1948B in `folder`.
std::vector<std::filesystem::path> backups_in(const TestFolder& folder) {
  std::vector<std::filesystem::path> kept;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "1948B.backups")) {
    kept.push_back(entry.path());
  }
  return kept;
}

// The card keys of a pass by last name from the start.
std::vector<std::string> last_name_order(ProgramCardFile& file) {
  CardRecord area;
  area.set(card_layout::last_name, std::string(20, '\0'));
  std::vector<std::string> keys;
  EXPECT_EQ(file.start_after(KeyOfReference::last_name, area), FileStatus::ok());
  for (FileStatus s = file.read_next(area); !s.is_end_of_file(); s = file.read_next(area)) {
    EXPECT_FALSE(s.is_failure()) << s.text();
    if (s.is_failure()) break;
    keys.emplace_back(area.card_key());
  }
  return keys;
}

// The lookup on an older card file in `folder` that dumps as `dumped`: it reads
// the card 012A by its key and passes by last name, equal last names in write
// order, leaving the file's bytes `before`; its first confirmed update upgrades
// the file to version 4, then writes the card.
void expect_lookup_reads_then_upgrades(const TestFolder& folder, const std::string& before,
                                       const std::string& dumped) {
  ProgramCardFile lookup(CardFileOptions{folder.path(), 200});
  ASSERT_EQ(lookup.open_io("1948B"), FileStatus::ok());
  CardRecord area;
  area.set(card_layout::card_key, "012A");
  ASSERT_EQ(lookup.read_key(area), FileStatus::ok());
  EXPECT_EQ(area.first_name(), "Warren     ");
  EXPECT_EQ(last_name_order(lookup), (std::vector<std::string>{"006 ", "009 ", "001 ", "005 ",
                                                               "048 ", "012A", "012 ", "036 "}));
  EXPECT_EQ(folder.read("1948B"), before);
  area.set_inventory("004");
  ASSERT_EQ(lookup.rewrite(area), FileStatus::ok());
  lookup.close();
  ToolRun tool;
  const std::string file = (folder / "1948B").string();
  ASSERT_EQ(tool({"dump", file}), 0) << tool.err;
  std::string changed = dumped;
  changed.replace(changed.find("012AWarren") + 55, 3, "004");
  EXPECT_EQ(tool.out, changed);
  expect_check_says(tool, file, ": 8 cards, 11 copies held, 13 copies wanted, card file version 4");
}

}  // namespace

TEST(CardFileVersions, TheVersion1FixtureIsReadAsItIsAndUpgradedByTheFirstWrite) {
  TestFolder folder;
  const std::string v1 = fixture("1948B-version-1");
  const std::string expected = fixture("version-1.records");
  folder.write("1948B", v1);
  ToolRun tool;
  const std::string file = (folder / "1948B").string();

  // Dump and check read version 1 and change nothing.
  expect_read_as_it_is(tool, file, expected, 1);
  EXPECT_EQ(folder.read("1948B"), v1);

  // A dry run of prices works on an upgraded copy and leaves the file as it
  // was, byte for byte: only a real write upgrades it.
  folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,9.00,9.50\n");
  ASSERT_EQ(tool({"prices", "--dry-run", file, (folder / "guide.csv").string()}), 0) << tool.err;
  EXPECT_NE(tool.out.find("1 card would change; nothing changed (dry run)"), std::string::npos)
      << tool.out;
  EXPECT_TRUE(folder.read("1948B") == v1);
  EXPECT_FALSE(std::filesystem::exists(folder / "1948B-journal"));

  // Every report prints what it prints for the same cards in a file of the
  // current version, and leaves every byte of the file.
  expect_reports_as_current(folder, expected, v1);

  // So does the lookup's reading, until its first confirmed update.
  expect_lookup_reads_then_upgrades(folder, v1, expected);
}

TEST(CardFileVersions, AProgramReadingVersion1FollowsAnUpgradeByAnotherProgram) {
  TestFolder folder;
  folder.write("1948B", fixture("1948B-version-1"));
  ProgramCardFile reader(CardFileOptions{folder.path(), 200});
  ASSERT_EQ(reader.open_io("1948B"), FileStatus::ok());
  ProgramCardFile writer(CardFileOptions{folder.path(), 200});
  ASSERT_EQ(writer.open_io("1948B"), FileStatus::ok());
  CardRecord area;
  area.set(card_layout::card_key, "001 ");
  ASSERT_EQ(writer.read_key(area), FileStatus::ok());
  area.set_required("005");
  ASSERT_EQ(writer.rewrite(area), FileStatus::ok());

  CardRecord seen;
  seen.set(card_layout::card_key, "001 ");
  ASSERT_EQ(reader.read_key(seen), FileStatus::ok());
  EXPECT_EQ(seen.required(), "005");
  EXPECT_EQ(last_name_order(reader), (std::vector<std::string>{"006 ", "009 ", "001 ", "005 ",
                                                               "048 ", "012A", "012 ", "036 "}));
  seen.set_inventory("002");
  EXPECT_EQ(reader.rewrite(seen), FileStatus::ok());
}

// A restore of a backup made before an upgrade gives the card file its older
// version back: a program that has it open reads the restored cards next, and
// its next update upgrades the file again.
TEST(CardFileVersions, AProgramFollowsARestoreOfAnOlderVersion) {
  TestFolder folder;
  folder.write("1948B", fixture("1948B-version-1"));
  folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,45.00,60.00\n");
  const std::string file = (folder / "1948B").string();
  ToolRun tool;
  ASSERT_EQ(tool({"prices", file, (folder / "guide.csv").string()}), 0) << tool.err;
  const std::vector<std::filesystem::path> kept = backups_in(folder);
  ASSERT_EQ(kept.size(), 1U);
  ProgramCardFile lookup(CardFileOptions{folder.path(), 200});
  ASSERT_EQ(lookup.open_io("1948B"), FileStatus::ok());
  CardRecord area;
  area.set(card_layout::card_key, "001 ");
  ASSERT_EQ(lookup.read_key(area), FileStatus::ok());
  EXPECT_EQ(area.buy_price(), "004500");

  // Restored while the card is on the screen: the update goes into the
  // restored file, upgraded again.
  ASSERT_EQ(tool({"restore", "--no-backup", kept[0].string(), file}), 0) << tool.err;
  int version = 0;
  records(folder / "1948B", version);
  ASSERT_EQ(version, 1);
  area.set_inventory("003");
  ASSERT_EQ(lookup.rewrite(area), FileStatus::ok());
  ASSERT_EQ(tool({"restore", "--no-backup", kept[0].string(), file}), 0) << tool.err;
  records(folder / "1948B", version);
  ASSERT_EQ(version, 1);
  // Restored between two reads: the next one reads the restored cards.
  ASSERT_EQ(lookup.read_key(area), FileStatus::ok());
  EXPECT_EQ(area.buy_price(), "001000");
  EXPECT_EQ(last_name_order(lookup), (std::vector<std::string>{"006 ", "009 ", "001 ", "005 ",
                                                               "048 ", "012A", "012 ", "036 "}));
  area.set_inventory("007");
  ASSERT_EQ(lookup.rewrite(area), FileStatus::ok());
  lookup.close();
  const std::vector<std::string> now = records(folder / "1948B", version);
  EXPECT_EQ(version, 4);
  ASSERT_EQ(now.size(), 8U);
  EXPECT_EQ(now[3].substr(0, 4), "001 ");
  EXPECT_EQ(now[3].substr(43, 15), "001000002500007");
}

TEST(CardFileVersions, AKillDuringTheUpgradeLeavesOneVersionOrTheOther) {
  // The first write into an older file: new prices for card 001, which
  // upgrade the file in their own transaction.
  const auto upgrading_write = [](const std::filesystem::path& path) {
    BatchStore store;
    PriceUpdate update;
    return !store.open(path, StoreMode::existing).is_failure() &&
           !store.update_prices({{"001 ", "004500", "006000"}}, "2027", true, update)
                .is_failure() &&
           update.recorded;
  };
  for (const int from : {1, 2, 3}) {
    SCOPED_TRACE("from version " + std::to_string(from));
    TestFolder folder;
    write_old_version(folder / "original", from, 8000);
    int version = 0;
    const std::vector<std::string> expected = records(folder / "original", version);
    ASSERT_EQ(version, from);
    ASSERT_EQ(expected.size(), 8000U);
    std::vector<std::string> written = expected;
    for (std::string& record : written) {
      if (record.starts_with("001 ")) record.replace(43, 12, "004500006000");
    }
    const std::string prices = from == 3 ? card_prices(folder / "original") : "";
    const std::string original = folder.read("original");

    // How long a whole upgrade takes here, to kill at moments spread over it.
    folder.write("timed", original);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(upgrading_write(folder / "timed"));
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);

    std::vector<int> versions;
    for (int step = 0; step <= 10; ++step) {
      folder.write("1948B", original);
      std::filesystem::remove(folder / "1948B-journal");
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) _exit(upgrading_write(folder / "1948B") ? 0 : 1);
      usleep(static_cast<useconds_t>(whole.count() * step / 10));
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      const std::vector<std::string> found = records(folder / "1948B", version);
      EXPECT_TRUE(version == from || version == 4) << version;
      // The old version with the old cards, or version 4 with the new prices.
      EXPECT_EQ(found, version == from ? expected : written) << "killed at step " << step;
      versions.push_back(version);
      if (from == 3) {
        EXPECT_EQ(card_prices(folder / "1948B", 1), prices) << "killed at step " << step;
      }
      // Whatever the kill left, the next writer ends with version 4.
      upgrading_write(folder / "1948B");
      EXPECT_EQ(records(folder / "1948B", version), written);
      EXPECT_EQ(version, 4);
      BatchStore store;
      ASSERT_EQ(store.open(folder / "1948B", StoreMode::read_only), FileStatus::ok());
      std::vector<std::string> problems;
      EXPECT_EQ(store.integrity_check(problems), FileStatus::ok());
      EXPECT_TRUE(problems.empty()) << problems.front();
      store.close();
      if (from == 3) {
        EXPECT_EQ(card_prices(folder / "1948B", 1), prices);
      }
    }
    EXPECT_EQ(versions.front(), from);  // killed before it began
  }
}

// Every command that only reads, tries or is refused leaves a card file of an
// older version byte for byte as it was; one that writes upgrades it in its
// write, after its automatic backup has kept the file as it was.
TEST(CardFileVersions, OnlyAKeptWriteUpgradesAnOlderFile) {
  struct Command {
    const char* name;
    std::vector<std::string> args;  // CARD is the card file, and so on
    int status;
  };
  const std::vector<Command> kUnchanging = {
      {"dump", {"dump", "CARD"}, 0},
      {"dump --csv", {"dump", "--csv", "CARD"}, 0},
      {"check", {"check", "CARD"}, 0},
      {"summary", {"summary", "CARD"}, 0},
      {"wants", {"wants", "CARD"}, 0},
      {"missing", {"missing", "CARD"}, 0},
      {"history", {"history", "CARD"}, 0},
      {"history of a card", {"history", "CARD", "1"}, 0},
      {"backup", {"backup", "CARD", "DIR/copy"}, 0},
      {"prices --dry-run", {"prices", "--dry-run", "CARD", "GUIDE"}, 0},
      {"prices that change no price", {"prices", "CARD", "SAME"}, 0},
      {"prices of a card not there", {"prices", "CARD", "MISSING"}, 1},
      {"prices with a bad line", {"prices", "--no-backup", "CARD", "BAD"}, 1},
      {"prices whose backup cannot be made", {"prices", "CARD", "GUIDE"}, 1},
      {"load into a file that holds cards", {"load", "CARD", "CARDS"}, 1},
      {"load --replace --dry-run", {"load", "--replace", "--dry-run", "CARD", "CARDS"}, 0},
      {"load --replace whose backup cannot be made", {"load", "--replace", "CARD", "CARDS"}, 1},
      {"restore --dry-run", {"restore", "--dry-run", "DIR/other", "CARD"}, 0},
      {"restore of a backup that is not sound", {"restore", "DIR/unsound", "CARD"}, 1},
  };
  for (const char* name : {"1948B-version-1", "1948B-version-3"}) {
    const int from = name[std::strlen(name) - 1] - '0';
    TestFolder folder;
    const std::string v_old = fixture(name);
    folder.write("1948B", v_old);
    const std::string file = (folder / "1948B").string();
    folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,45.00,60.00\n");
    folder.write("missing.csv",
                 "card_number,alpha_suffix,buy_price,sell_price\n1,,45.00,60.00\n999,,1,1\n");
    folder.write("bad.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,45.00,lots\n");
    folder.write("cards", std::string(make_card({.number = "005"}).bytes()) + "\n");
    ToolRun tool;
    ASSERT_EQ(tool({"dump", file}), 0) << tool.err;
    const std::string dumped = tool.out;
    const std::string cards_now = dumped.substr(dumped.find("001 "), 100);
    folder.write("same.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,," +
                                 price_text(cards_now.substr(43, 6)) + "," +
                                 price_text(cards_now.substr(49, 6)) + "\n");
    load_cards(folder, {make_card({.number = "001"})}, "other");
    load_cards(folder, {make_card({.number = "001"})}, "unsound");
    run_sql(folder / "unsound", "UPDATE card SET record = substr(record, 1, 60)");
    const auto args_of = [&](const std::vector<std::string>& args) {
      std::vector<std::string> given;
      for (const std::string& a : args) {
        given.push_back(a == "CARD"             ? file
                        : a == "GUIDE"          ? (folder / "guide.csv").string()
                        : a == "SAME"           ? (folder / "same.csv").string()
                        : a == "MISSING"        ? (folder / "missing.csv").string()
                        : a == "BAD"            ? (folder / "bad.csv").string()
                        : a == "CARDS"          ? (folder / "cards").string()
                        : a.starts_with("DIR/") ? (folder / a.substr(4)).string()
                                                : a);
      }
      return given;
    };
    for (const Command& c : kUnchanging) {
      SCOPED_TRACE(std::string(name) + ": " + c.name);
      folder.write("1948B", v_old);
      std::filesystem::remove(folder / "copy");
      // The folder of the automatic backups cannot be made where a file is.
      const bool no_backup_folder = std::string(c.name).ends_with("cannot be made");
      if (no_backup_folder) folder.write("1948B.backups", "a file\n");
      EXPECT_EQ(tool(args_of(c.args)), c.status) << tool.out << tool.err;
      if (no_backup_folder) std::filesystem::remove(folder / "1948B.backups");
      EXPECT_TRUE(folder.read("1948B") == v_old) << "the card file changed";
      EXPECT_FALSE(std::filesystem::exists(folder / "1948B-journal"));
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "1948B.backups"));

    // The lookup's update of a card that another program removed after it was
    // read is not kept, and the file keeps its version, as the removal left it.
    {
      SCOPED_TRACE(std::string(name) + ": the lookup's update of a card removed meanwhile");
      folder.write("1948B", v_old);
      ProgramCardFile lookup(CardFileOptions{folder.path(), 200});
      ASSERT_EQ(lookup.open_io("1948B"), FileStatus::ok());
      CardRecord area;
      area.set(card_layout::card_key, "001 ");
      ASSERT_EQ(lookup.read_key(area), FileStatus::ok());
      run_sql(folder / "1948B", from == 1
                                    ? "DELETE FROM card WHERE substr(record, 1, 4) = x'30303120'"
                                    : "DELETE FROM card WHERE card_key = x'30303120'");
      const std::string removed = folder.read("1948B");
      area.set_inventory("009");
      EXPECT_EQ(lookup.rewrite(area), FileStatus::invalid_key());
      EXPECT_TRUE(folder.read("1948B") == removed) << "the card file changed";
      int version = 0;
      EXPECT_EQ(records(folder / "1948B", version).size(), 7U);
      EXPECT_EQ(version, from);
      // The next update of a card that is there upgrades the file and is kept.
      area.set(card_layout::card_key, "036 ");
      ASSERT_EQ(lookup.read_key(area), FileStatus::ok());
      area.set_inventory("009");
      EXPECT_EQ(lookup.rewrite(area), FileStatus::ok());
      lookup.close();
      const std::vector<std::string> now = records(folder / "1948B", version);
      EXPECT_EQ(version, 4);
      ASSERT_EQ(now.size(), 7U);
    }

    // Each write that is kept upgrades the file, and its backup holds the
    // file as it was, of its old version.
    for (const std::vector<std::string>& write :
         {std::vector<std::string>{"prices", "CARD", "GUIDE"},
          std::vector<std::string>{"load", "--replace", "CARD", "CARDS"}}) {
      SCOPED_TRACE(std::string(name) + ": " + write[0]);
      folder.write("1948B", v_old);
      std::filesystem::remove_all(folder / "1948B.backups");
      ASSERT_EQ(tool(args_of(write)), 0) << tool.err;
      int version = 0;
      EXPECT_EQ(records(folder / "1948B", version).size(), write[0] == "load" ? 1U : 8U);
      EXPECT_EQ(version, 4);
      const std::vector<std::filesystem::path> kept = backups_in(folder);
      ASSERT_EQ(kept.size(), 1U);
      ASSERT_EQ(tool({"dump", kept[0].string()}), 0) << tool.err;
      EXPECT_EQ(tool.out, dumped);
      expect_check_says(tool, kept[0].string(), "card file version " + std::to_string(from));
    }
  }
}

TEST(CardFileVersions, AVersion2FileKeepsCardPricesFromItsFirstKeptPriceUpdateOn) {
  TestFolder folder;
  write_old_version(folder / "1948B", 2, 30);
  const std::string version_2 = folder.read("1948B");
  const std::string file = (folder / "1948B").string();
  folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,1.50,2.00\n");
  ToolRun tool;

  // Reading it and a dry run leave it version 2.
  expect_check_says(tool, file, "card file version 2");
  ASSERT_EQ(tool({"history", file, "1"}), 0) << tool.err;
  EXPECT_EQ(tool.out, "card 001, Player Name0\nno per-card history until the next update\n");
  ASSERT_EQ(tool({"prices", "--dry-run", file, (folder / "guide.csv").string()}), 0) << tool.err;
  EXPECT_EQ(folder.read("1948B"), version_2);

  // The first update that is kept makes it version 4, with every card's prices.
  ASSERT_EQ(tool({"prices", "--edition", "1949", file, (folder / "guide.csv").string()}), 0)
      << tool.err;
  expect_check_says(tool, file, "card file version 4");
  ASSERT_EQ(tool({"history", "--csv", file, "001"}), 0) << tool.err;
  EXPECT_NE(tool.out.find(",1949,1.00,1.50,0.50,2.00,2.00,0.00\r\n"), std::string::npos)
      << tool.out;
  ASSERT_EQ(tool({"history", "--csv", file, "2"}), 0) << tool.err;
  EXPECT_NE(tool.out.find(",1949,1.00,1.00,0.00,2.00,2.00,0.00\r\n"), std::string::npos)
      << tool.out;
}

TEST(CardFileVersions, TheVersion3FixtureIsReadAsItIsAndKeepsItsPricesThroughTheUpgrade) {
  TestFolder folder;
  const std::string v3 = fixture("1948B-version-3");
  const std::string expected = fixture("version-3.records");
  folder.write("1948B", v3);
  ToolRun tool;
  const std::string file = (folder / "1948B").string();
  const auto history_of = [&](const char* card) {
    EXPECT_EQ(tool({"history", "--csv", file, card}), 0) << tool.err;
    return tool.out;
  };

  // Dump, check, the price history and the reports read version 3 and change
  // nothing; so does a dry run.
  expect_read_as_it_is(tool, file, expected, 3);
  const std::string card_001 = history_of("1");
  const std::string card_036 = history_of("36");
  EXPECT_NE(card_001.find(",1949,10.00,9.00,-1.00,25.00,9.50,-15.50\r\n"), std::string::npos)
      << card_001;
  EXPECT_NE(card_036.find(",1950,125.00,1.10,-123.90,250.00,1.20,-248.80\r\n"), std::string::npos)
      << card_036;
  folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,7.00,7.50\n");
  ASSERT_EQ(tool({"prices", "--dry-run", file, (folder / "guide.csv").string()}), 0) << tool.err;
  expect_reports_as_current(folder, expected, v3);
  EXPECT_EQ(folder.read("1948B"), v3);

  // The lookup's first confirmed update upgrades it to version 4 with every
  // card and every card's prices, then writes the card.
  expect_lookup_reads_then_upgrades(folder, v3, expected);
  EXPECT_EQ(history_of("1"), card_001);
  EXPECT_EQ(history_of("36"), card_036);

  // The next kept update adds its prices to those.
  ASSERT_EQ(tool({"prices", "--edition", "1951", file, (folder / "guide.csv").string()}), 0)
      << tool.err;
  const std::string after = history_of("1");
  EXPECT_EQ(after.substr(0, card_001.size()), card_001);
  EXPECT_NE(after.find(",1951,8.00,7.00,-1.00,9.00,7.50,-1.50\r\n"), std::string::npos) << after;
}

// A record of a version-3 file whose key part is not its first 4 bytes (so a
// lookup by its own key misses it) is a damaged record there too: check and
// dump name it, and a write refuses to upgrade the file around it.
TEST(CardFileVersions, AnOlderRecordUnderAKeyNotItsOwnIsDamaged) {
  TestFolder folder;
  write_old_version(folder / "1948B", 3, 30);
  run_sql(folder / "1948B",
          "UPDATE card SET card_key = CAST(card_key || 'X' AS BLOB), first_name = "
          "substr(first_name, 2) WHERE card_key = x'30303120'");
  const std::string before = folder.read("1948B");
  const std::string file = (folder / "1948B").string();
  ToolRun tool;
  EXPECT_EQ(tool({"check", file}), 1);
  EXPECT_NE(tool.err.find(": the record of card \"001 \" under this key"), std::string::npos)
      << tool.err;
  EXPECT_NE(tool.err.find(", card \"001 X\": "), std::string::npos) << tool.err;
  EXPECT_EQ(tool({"dump", file}), 1);
  EXPECT_NE(tool.err.find("the output is incomplete"), std::string::npos) << tool.err;
  folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n2,,7.00,7.50\n");
  EXPECT_EQ(tool({"prices", "--no-backup", file, (folder / "guide.csv").string()}), 1);
  EXPECT_NE(tool.err.find("cannot write: the file is damaged (CHECK constraint failed"),
            std::string::npos)
      << tool.err;
  EXPECT_EQ(folder.read("1948B"), before);

  // The lookup's update of a sound card would upgrade the file first: it is
  // refused as a damaged record, as the tool refuses it, and writes nothing.
  ProgramCardFile lookup(CardFileOptions{folder.path(), 200});
  ASSERT_EQ(lookup.open_io("1948B"), FileStatus::ok());
  CardRecord area;
  area.set(card_layout::card_key, "002 ");
  ASSERT_EQ(lookup.read_key(area), FileStatus::ok());
  area.set_inventory("009");
  EXPECT_EQ(lookup.rewrite(area), FileStatus::damaged_record());
  lookup.close();
  EXPECT_EQ(folder.read("1948B"), before);
}

TEST(CardFileVersions, ANewerVersionIsRefusedAndLeftAlone) {
  TestFolder folder;
  load_cards(folder, {make_card({.number = "001"}), make_card({.number = "002"})});
  run_sql(folder / "1948B", "PRAGMA user_version = 5");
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
    EXPECT_NE(tool.err.find("a card file of version 5, made by a newer program than this one"),
              std::string::npos)
        << tool.err;
  }
  EXPECT_EQ(folder.read("1948B"), before);
}
