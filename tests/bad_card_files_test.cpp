// Every program on card files that are damaged or not card files at all: a
// clear "FILE ERROR", a return to the menu, and the file left as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "app/registry.h"
#include "backups/auto_backup.h"
#include "store/batch_store.h"
#include "store/program_store.h"
#include "testing/card_fixtures.h"
#include "testing/fake_screen.h"
#include "testing/journals.h"
#include "testing/memory_printers.h"
#include "testing/test_folder.h"
#include "tools/cardfile_tool.h"

namespace {

using Damage = void (*)(const TestFolder&);

struct BadFile {
  const char* name;
  Damage make;
  // What every command of the tool says of it, when that is set.
  const char* said = nullptr;
};

// The pages of the card file that differ from `older`'s, as they are in
// `older`: the journal that a transaction from `older` to the card file left,
// had it been killed in its commit.
std::string journal_from(const TestFolder& f, const std::string& older,
                         const std::string& super_journal = {}) {
  const std::string now = f.read("1948B");
  std::vector<std::pair<std::uint32_t, std::string>> pages{{1, page_of(older, 1)}};
  for (std::uint32_t p = 2; p <= older.size() / 4096; ++p) {
    if (page_of(older, p) != page_of(now, p)) pages.emplace_back(p, page_of(older, p));
  }
  return hand_made_journal(pages, static_cast<std::uint32_t>(older.size() / 4096), 4096,
                           super_journal);
}

void update_a_count(const TestFolder& f) {
  run_sql(
      f / "1948B",
      "UPDATE card SET record = CAST(substr(record, 1, 55) || '777' || substr(record, 59) AS BLOB) "
      "WHERE seq = 2");
}

const BadFile kBadFiles[] = {
    {"random bytes",
     [](const TestFolder& f) {
       std::mt19937 random(1948);
       std::string bytes(8192, '\0');
       for (char& c : bytes) c = static_cast<char>(random());
       f.write("1948B", bytes);
     }},
    {"truncated database",
     [](const TestFolder& f) {
       const std::string whole = f.read("1948B");
       f.write("1948B", whole.substr(0, 4096 + 100));
     }},
    {"foreign database",
     [](const TestFolder& f) {
       std::filesystem::remove(f / "1948B");
       run_sql(f / "1948B", "CREATE TABLE cards (n INTEGER); INSERT INTO cards VALUES (2);");
     }},
    {"our marks with another schema",
     [](const TestFolder& f) { run_sql(f / "1948B", "CREATE INDEX extra ON card (seq)"); }},
    {"record of the wrong length",
     [](const TestFolder& f) {
       run_sql(f / "1948B", "UPDATE card SET record = substr(record, 1, 60) WHERE seq = 2");
     }},
    {"letters in the counts",
     [](const TestFolder& f) {
       run_sql(f / "1948B",
               "UPDATE card SET record = CAST(substr(record, 1, 55) || 'ABC' || "
               "substr(record, 59) AS BLOB) WHERE seq = 2");
     }},
    {"a folder",
     [](const TestFolder& f) {
       std::filesystem::remove(f / "1948B");
       std::filesystem::create_directory(f / "1948B");
     }},
    // Damage that SQLite alone would not see before it writes.
    {"cut short by 100 bytes",
     [](const TestFolder& f) {
       const std::string whole = f.read("1948B");
       f.write("1948B", whole.substr(0, whole.size() - 100));
     }},
    {"grown by 100 bytes",
     [](const TestFolder& f) { f.write("1948B", f.read("1948B") + std::string(100, '\x5A')); }},
    {"switched to WAL by another program",
     [](const TestFolder& f) { run_sql(f / "1948B", "PRAGMA journal_mode = WAL"); }},
    {"a journal that is a pipe",
     [](const TestFolder& f) { ASSERT_EQ(mkfifo((f / "1948B-journal").c_str(), 0600), 0); }},
    {"a journal that is a folder",
     [](const TestFolder& f) { std::filesystem::create_directory(f / "1948B-journal"); }},
    {"no card file, and a journal that is a pipe",
     [](const TestFolder& f) {
       std::filesystem::remove(f / "1948B");
       ASSERT_EQ(mkfifo((f / "1948B-journal").c_str(), 0600), 0);
     }},
    // A journal left by a killed update of an older copy of the card file,
    // put beside it as a copy of a backup over a crashed file does.
    {"a journal of an older copy",
     [](const TestFolder& f) {
       const std::string older = f.read("1948B");
       update_a_count(f);
       update_a_count(f);
       f.write("1948B-journal", journal_from(f, older));
     },
     "1948B-journal does not belong to the card file"},
    {"a journal that names a super-journal",
     [](const TestFolder& f) {
       const std::string older = f.read("1948B");
       update_a_count(f);
       f.write("victim.txt", "another program's file\n");
       f.write("1948B-journal", journal_from(f, older, (f / "victim.txt").string()));
     },
     "1948B-journal does not belong to the card file"},
    {"a link to a card file whose journal is a pipe",
     [](const TestFolder& f) {
       std::filesystem::rename(f / "1948B", f / "real.db");
       std::filesystem::create_symlink(f / "real.db", f / "1948B");
       ASSERT_EQ(mkfifo((f / "real.db-journal").c_str(), 0600), 0);
     },
     "real.db-journal does not belong to the card file"},
};

// Every command on the file says what the row says.
void expect_every_command_says(const TestFolder& folder, const BadFile& bad) {
  if (bad.said == nullptr) return;
  const std::string file = (folder / "1948B").string();
  folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,1.00,2.00\n");
  const std::vector<std::vector<std::string>> commands{
      {"check", file},
      {"dump", file},
      {"dump", "--csv", file},
      {"summary", file},
      {"wants", file},
      {"trades", file},
      {"history", file},
      {"prices", file, (folder / "guide.csv").string()},
      {"prices", "--dry-run", file, (folder / "guide.csv").string()},
      {"load", "--replace", file, SHIPPED_SET},
      {"backup", file, (folder / "copy").string()}};
  for (const std::vector<std::string>& command : commands) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cardfile_tool(command, out, err), 1) << bad.name << ": " << command[0];
    EXPECT_NE(err.str().find(bad.said), std::string::npos) << bad.name << ": " << err.str();
    EXPECT_NE(err.str().find("move it out of the folder"), std::string::npos) << err.str();
  }
}

// The journal, the log or another file beside the card file, as it is.
std::map<std::string, std::string> companions(const TestFolder& folder) {
  std::map<std::string, std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    if (name == "1948B" || !entry.is_regular_file()) continue;
    found[name] = folder.read(name);
  }
  return found;
}

// The command-line check: a failure, and the file left as it was.
void expect_check_fails(const TestFolder& folder, const std::string& name) {
  const bool is_folder = std::filesystem::is_directory(folder / "1948B");
  const std::string before = is_folder ? "" : folder.read("1948B");
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(cardfile_tool({"check", (folder / "1948B").string()}, out, err), 1) << name;
  EXPECT_EQ(out.str().find("sound"), std::string::npos) << name;
  if (!is_folder) {
    EXPECT_EQ(folder.read("1948B"), before) << name;
  }
}

}  // namespace

TEST(BadCardFiles, EveryProgramSaysFileErrorAndChangesNothing) {
  for (const BadFile& bad : kBadFiles) {
    TestFolder folder;
    load_cards(folder, {make_card({.number = "001"}), make_card({.number = "002"}),
                        make_card({.number = "003"})});
    bad.make(folder);
    const bool is_folder = std::filesystem::is_directory(folder / "1948B");
    const std::string before = is_folder ? "" : folder.read("1948B");
    const std::map<std::string, std::string> beside = companions(folder);
    for (const char* program : {"AA", "AB", "AC", "AD", "AE", "AF"}) {
      FakeScreen screen;
      screen.type("002\n\n\n");
      MemoryPrinters printers;
      ProgramCardFiles card_files(CardFileOptions{folder.path(), 100});
      Devices devices{screen, card_files, printers};
      const std::unique_ptr<Program> p = program_registry(devices)(program);
      const Next next = p->run({"01"});
      EXPECT_EQ(next.program_name, "A") << bad.name << " in " << program;
      bool said = false;
      for (const std::string& e : screen.events()) {
        // A file beside the card file that does not belong to it is "39".
        said = said || (bad.said == nullptr ? e.starts_with("text 21,40 FILE ERROR ")
                                            : e == "text 21,40 FILE ERROR 39");
      }
      EXPECT_TRUE(said) << bad.name << " in " << program;
      if (!is_folder) {
        EXPECT_EQ(folder.read("1948B"), before) << bad.name << " in " << program;
      }
      // Nothing after the damage is printed: at most the heading and card 001.
      EXPECT_EQ(printers.printed.find("  2 "), std::string::npos) << bad.name << " in " << program;
      for (const char* made : {"1948B-wal", "1948B-shm"}) {
        EXPECT_FALSE(std::filesystem::exists(folder / made)) << bad.name << " in " << program;
      }
    }
    expect_check_fails(folder, bad.name);
    expect_every_command_says(folder, bad);
    if (!is_folder) {
      EXPECT_TRUE(folder.read("1948B") == before) << bad.name;
    }
    std::map<std::string, std::string> after = companions(folder);
    after.erase("guide.csv");
    EXPECT_TRUE(after == beside) << bad.name;
  }
}

// The table's root page lost from the schema: SQLite's integrity check cannot
// run to its end (its step fails, with no line of problems), which check
// reports as a failure; the lookup says FILE ERROR and writes nothing.
TEST(BadCardFiles, AnIntegrityCheckThatFailsIsNeverSound) {
  TestFolder folder;
  load_cards(folder, {make_card({.number = "001"}), make_card({.number = "002"})});
  run_sql(folder / "1948B",
          "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET rootpage = 0 WHERE name = 'card'");
  const std::string before = folder.read("1948B");
  expect_check_fails(folder, "root page lost");
  FakeScreen screen;
  screen.type("002\n5\t\tY\n\n\n");
  MemoryPrinters printers;
  ProgramCardFiles card_files(CardFileOptions{folder.path(), 100});
  Devices devices{screen, card_files, printers};
  EXPECT_EQ(program_registry(devices)("AA")->run({"01"}).program_name, "A");
  const std::vector<std::string>& events = screen.events();
  EXPECT_NE(std::find(events.begin(), events.end(), "text 21,40 FILE ERROR 30"), events.end());
  EXPECT_EQ(folder.read("1948B"), before);
}

namespace {

// `sound` with one bit flipped at the byte and bit that `seed` chooses. When
// `counter_moves`, the header's change counter (and its copy) moves as well,
// as another program's commit would move it.
std::string seeded_flip(std::string sound, unsigned seed, bool counter_moves = false) {
  std::mt19937 random(seed);
  sound[random() % sound.size()] ^= static_cast<char>(1U << (random() % 8));
  if (counter_moves) {
    for (const std::size_t counter : {std::size_t{24}, std::size_t{92}}) {  // and its copy
      auto& last = reinterpret_cast<unsigned char&>(sound[counter + 3]);
      last = static_cast<unsigned char>(last + 1);
    }
  }
  return sound;
}

// True when SQLite's integrity check, on a copy of `flipped`, finds nothing:
// a flip that changes a byte no check can tell from another.
bool no_check_sees(const std::string& flipped) {
  TestFolder probe;
  probe.write("1948B", flipped);
  BatchStore store;
  std::vector<std::string> problems;
  return !store.open(probe / "1948B", StoreMode::read_only).is_failure() &&
         !store.integrity_check(problems).is_failure() && problems.empty();
}

}  // namespace

// Single bit flips at seeded places of the shipped set. Wherever SQLite's
// integrity check finds the damage, neither the lookup's update, nor a load
// that replaces the set, nor new prices for every card (made while the
// backup's copy is checked, and undone when it is not sound) write a byte,
// no backup is kept, and check fails.
TEST(BadCardFiles, NoUpdateGoesIntoAFileWithBitFlips) {
  TestFolder shipped;
  std::ostringstream ignored;
  ASSERT_EQ(cardfile_tool({"load", (shipped / "1948B").string(), SHIPPED_SET}, ignored, ignored),
            0);
  const std::string sound = shipped.read("1948B");
  std::string guide = "card_number,alpha_suffix,buy_price,sell_price\n";
  for (int n = 1; n <= 48; ++n) guide += std::to_string(n) + ",,1.00,2.00\n";
  shipped.write("guide.csv", guide);
  int damaged = 0;
  for (unsigned seed = 1; seed <= 100; ++seed) {
    const std::string flipped = seeded_flip(sound, seed);
    if (no_check_sees(flipped)) continue;
    ++damaged;
    TestFolder folder;
    folder.write("1948B", flipped);
    const std::string name = "seed " + std::to_string(seed);
    FakeScreen screen;
    screen.type("036\n5\t\tY\n\n\n");
    MemoryPrinters printers;
    ProgramCardFiles card_files(CardFileOptions{folder.path(), 100});
    Devices devices{screen, card_files, printers};
    EXPECT_EQ(program_registry(devices)("AA")->run({"01"}).program_name, "A") << name;
    EXPECT_EQ(folder.read("1948B"), flipped) << name;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(
        cardfile_tool({"load", "--replace", (folder / "1948B").string(), SHIPPED_SET}, out, err), 1)
        << name;
    EXPECT_EQ(folder.read("1948B"), flipped) << name;
    EXPECT_EQ(
        cardfile_tool({"prices", (folder / "1948B").string(), (shipped / "guide.csv").string()},
                      out, err),
        1)
        << name;
    EXPECT_EQ(folder.read("1948B"), flipped) << name;
    EXPECT_FALSE(std::filesystem::exists(folder / "1948B.backups")) << name;
    expect_check_fails(folder, name);
  }
  EXPECT_GE(damaged, 10);  // the seeds do reach pages that SQLite checks
}

// The same seeded flips, made after a confirmed update or after the whole
// check begun at the open: as another program's commit would make them (the
// header's change counter moves), behind SQLite's back (only the file's time
// of change moves), and behind its back with the time of modification set
// back after it, as touch -r or rsync -t does. The next update, by the same
// open file or by a later visit of the same process, checks the whole file
// again and writes nothing wherever SQLite sees the damage.
namespace {

// How a seeded flip gets into a card file.
enum class FlipMade { counter_moves, behind_back, behind_back_time_set_back };

const char* flip_made_name(FlipMade made) {
  switch (made) {
    case FlipMade::counter_moves:
      return "counter moved";
    case FlipMade::behind_back:
      return "behind SQLite's back";
    case FlipMade::behind_back_time_set_back:
      return "behind SQLite's back, the time set back";
  }
  return "";
}

// Writes `flipped` over the card file in place; with the time set back, the
// file's times of access and modification are then what they were before.
void write_flipped(const TestFolder& folder, const std::string& flipped, FlipMade made) {
  const std::string path = (folder / "1948B").string();
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  folder.write("1948B", flipped);
  if (made != FlipMade::behind_back_time_set_back) return;
  const std::array<timespec, 2> times{before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times.data(), 0), 0);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  ASSERT_EQ(after.st_size, before.st_size);
}

// When the flip comes: after an update, by the same open file or before a
// later visit of the same process; or after the open of a program that said
// a rewrite is coming (the lookup), whose whole check then runs beside it:
// once after that check has had time to end, once at once, while it may still
// be reading.
enum class Visit { same_open_file, later_visit, check_ended, check_running };

const char* visit_name(Visit visit) {
  switch (visit) {
    case Visit::same_open_file:
      return "the same open file";
    case Visit::later_visit:
      return "a later visit";
    case Visit::check_ended:
      return "after the check begun at the open";
    case Visit::check_running:
      return "during the check begun at the open";
  }
  return "";
}

// Reads card `number` and writes it back with 6 copies held.
FileStatus update_inventory(CardFile& file, const char* number) {
  CardRecord area;
  area.set_card_number(number);
  area.set_alpha_suffix(" ");
  if (const FileStatus read = file.read_key(area); read.is_failure()) return read;
  area.set_inventory("006");
  return file.rewrite(area);
}

}  // namespace

TEST(BadCardFiles, AFileChangedSinceTheLastUpdateIsCheckedWholeBeforeTheNext) {
  TestFolder shipped;
  std::ostringstream ignored;
  ASSERT_EQ(cardfile_tool({"load", (shipped / "1948B").string(), SHIPPED_SET}, ignored, ignored),
            0);
  int damaged = 0;
  for (const FlipMade made :
       {FlipMade::counter_moves, FlipMade::behind_back, FlipMade::behind_back_time_set_back}) {
    for (const Visit visit :
         {Visit::same_open_file, Visit::later_visit, Visit::check_ended, Visit::check_running}) {
      const bool updated_first = visit == Visit::same_open_file || visit == Visit::later_visit;
      // Each seed updated first begins with a durable update (five syncs).
      for (unsigned seed = 1; seed <= 50; ++seed) {
        const std::string name =
            "seed " + std::to_string(seed) + ", " + flip_made_name(made) + ", " + visit_name(visit);
        TestFolder folder;
        folder.write("1948B", shipped.read("1948B"));
        ProgramCardFiles card_files(CardFileOptions{folder.path(), 100});
        std::unique_ptr<CardFile> file = card_files.make();
        ASSERT_FALSE(file->open_io("1948B").is_failure()) << name;
        if (updated_first) {
          ASSERT_EQ(update_inventory(*file, "036"), FileStatus::ok()) << name;
        } else {
          file->expect_rewrite();
        }
        if (visit == Visit::later_visit) file->close();
        if (visit == Visit::check_ended) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const std::string flipped =
            seeded_flip(folder.read("1948B"), seed, made == FlipMade::counter_moves);
        if (no_check_sees(flipped)) continue;
        ++damaged;
        write_flipped(folder, flipped, made);
        if (visit == Visit::later_visit) {
          file = card_files.make();
          if (file->open_io("1948B").is_failure()) continue;
        }
        // Cards on several pages, the one of the first update among them.
        for (const char* number : {"036", "001", "020", "048"}) {
          EXPECT_TRUE(update_inventory(*file, number).is_failure()) << name << ", card " << number;
        }
        EXPECT_TRUE(folder.read("1948B") == flipped) << name;
      }
    }
  }
  EXPECT_GE(damaged, 60);
}

// The backup kept before new prices checks its copy of every page, so the
// update that follows spares its own check only while the card file is as
// the backup read it. The same seeded flips, made between the backup and the
// update, as another program's commit would make them and behind SQLite's
// back, with the time of modification set back after it and without: the
// update checks the whole file again and writes nothing wherever
// SQLite sees the damage.
TEST(BadCardFiles, AFileChangedSinceItsBackupIsCheckedWholeBeforeNewPrices) {
  TestFolder shipped;
  std::ostringstream ignored;
  ASSERT_EQ(cardfile_tool({"load", (shipped / "1948B").string(), SHIPPED_SET}, ignored, ignored),
            0);
  int damaged = 0;
  for (const FlipMade made :
       {FlipMade::counter_moves, FlipMade::behind_back, FlipMade::behind_back_time_set_back}) {
    for (unsigned seed = 1; seed <= 50; ++seed) {
      const std::string name = "seed " + std::to_string(seed) + ", " + flip_made_name(made);
      TestFolder folder;
      folder.write("1948B", shipped.read("1948B"));
      AutomaticBackup backup;
      ASSERT_FALSE(keep_automatic_backup(folder / "1948B", {}, backup).is_failure()) << name;
      ASSERT_TRUE(backup.copy.source.known) << name;
      const std::string flipped =
          seeded_flip(folder.read("1948B"), seed, made == FlipMade::counter_moves);
      if (no_check_sees(flipped)) continue;
      ++damaged;
      write_flipped(folder, flipped, made);
      BatchStore store;
      if (store.open(folder / "1948B", StoreMode::existing).is_failure()) continue;
      store.found_sound(backup.copy.source);
      std::vector<NewPrice> prices;
      for (const char* number : {"001", "020", "036", "048"}) {
        prices.push_back({std::string(number) + " ", "004500", "006000"});
      }
      PriceUpdate update;
      EXPECT_TRUE(store.update_prices(prices, "next", true, update).is_failure()) << name;
      EXPECT_TRUE(folder.read("1948B") == flipped) << name;
    }
  }
  EXPECT_GE(damaged, 15);
}

// One damaged record among sound ones, through every reader: each program says
// FILE ERROR 93 and prints nothing of it; dump stops and names it, in both
// forms; check lists it. Nothing is written.
TEST(DamagedRecords, EveryReaderRefusesThem) {
  struct Damage {
    const char* name;
    const char* sql;
    // Written past the card file's check that a key is its record's own,
    // which SQLite's integrity check then reports.
    bool past_check = false;
  } const kDamages[] = {
      {"letters in a count",
       "UPDATE card SET record = CAST(substr(record, 1, 55) || 'x12' || substr(record, 59) AS "
       "BLOB) "
       "WHERE seq = 2"},
      {"letters in a price",
       "UPDATE card SET record = CAST(substr(record, 1, 43) || 'ab0100' || substr(record, 50) AS "
       "BLOB) "
       "WHERE seq = 2"},
      {"a short record", "UPDATE card SET record = substr(record, 1, 60) WHERE seq = 2"},
      {"a long record", "UPDATE card SET record = CAST(record || x'20' AS BLOB) WHERE seq = 2"},
      // A record held as text: every pass must still meet it, whatever its
      // key is held as. The card file's own check of the key refuses it, so
      // it is written past that check, as damage on the disk gets past it.
      {"a record stored as text",
       "PRAGMA ignore_check_constraints = 1; UPDATE card SET record = CAST(record AS TEXT) WHERE "
       "seq = 2",
       true},
      // A sound record kept under a key that is not its own: found by that
      // key, and met by every pass, but never taken for card 2.
      {"a key held as text beside its record held as bytes",
       "PRAGMA ignore_check_constraints = 1; UPDATE card SET card_key = CAST(card_key AS TEXT) "
       "WHERE seq = 2",
       true},
      {"the record of another card under the key",
       "PRAGMA ignore_check_constraints = 1; UPDATE card SET record = CAST('009 ' || "
       "substr(record, 5) AS BLOB) WHERE seq = 2",
       true},
      {"a key and a record stored as text",
       "UPDATE card SET card_key = CAST(card_key AS TEXT), record = CAST(record AS TEXT) "
       "WHERE seq = 2"},
      {"a control character in a name",
       "UPDATE card SET record = CAST(substr(record, 1, 15) || x'0C' || substr(record, 17) AS "
       "BLOB) WHERE seq = 2"},
      {"a byte above 127",
       "UPDATE card SET record = CAST(substr(record, 1, 5) || x'E9' || substr(record, 7) AS BLOB) "
       "WHERE seq = 2"},
  };
  for (const Damage& damage : kDamages) {
    TestFolder folder;
    load_cards(folder, {make_card({.number = "001", .inventory = "001", .required = "002"}),
                        make_card({.number = "002", .inventory = "001", .required = "002"}),
                        make_card({.number = "003", .inventory = "001", .required = "002"})});
    if (damage.past_check) {
      // Written as any other program writes, the card file refuses it.
      OtherProgram other(folder / "1948B");
      std::string error;
      EXPECT_FALSE(other.exec(std::strchr(damage.sql, ';') + 1, &error)) << damage.name;
      EXPECT_NE(error.find("CHECK constraint failed"), std::string::npos) << error;
    }
    run_sql(folder / "1948B", damage.sql);
    const std::string before = folder.read("1948B");
    ProgramCardFiles card_files(CardFileOptions{folder.path(), 100});
    for (const char* program : {"AA", "AB", "AC", "AD", "AE", "AF"}) {
      FakeScreen screen;
      screen.type("002\n\n\n");
      MemoryPrinters printers;
      Devices devices{screen, card_files, printers};
      const Next next = program_registry(devices)(program)->run({"01"});
      EXPECT_EQ(next.program_name, "A") << damage.name << " in " << program;
      const std::vector<std::string>& events = screen.events();
      EXPECT_NE(std::find(events.begin(), events.end(), "text 21,40 FILE ERROR 93"), events.end())
          << damage.name << " in " << program;
      EXPECT_EQ(printers.printed.find("  2 "), std::string::npos)
          << damage.name << " in " << program;
    }
    for (const char* form : {"--csv", ""}) {
      std::ostringstream out;
      std::ostringstream err;
      std::vector<std::string> args{"dump", (folder / "1948B").string()};
      if (*form != '\0') args.push_back(form);
      EXPECT_EQ(cardfile_tool(args, out, err), 1) << damage.name;
      EXPECT_NE(err.str().find("record 2, card \"002 \": "), std::string::npos) << err.str();
      EXPECT_NE(err.str().find("the output is incomplete"), std::string::npos) << err.str();
      // Card 001 alone, after the header of the CSV form.
      const std::string dumped = out.str();
      EXPECT_EQ(std::count(dumped.begin(), dumped.end(), '\n'), *form != '\0' ? 2 : 1)
          << damage.name << form;
    }
    // The figures stop at it as dump does; summary prints none of them.
    for (const char* command : {"summary", "wants", "trades", "missing"}) {
      std::ostringstream out;
      std::ostringstream err;
      EXPECT_EQ(cardfile_tool({command, (folder / "1948B").string()}, out, err), 1)
          << damage.name << " in " << command;
      EXPECT_NE(err.str().find("record 2, card \"002 \": "), std::string::npos) << err.str();
      EXPECT_NE(err.str().find("the output is incomplete"), std::string::npos) << err.str();
      const std::string shown = out.str();
      EXPECT_EQ(shown.find("\n2,"), std::string::npos) << command << ": " << shown;
      EXPECT_EQ(shown.find("\n3,"), std::string::npos) << command << ": " << shown;
      EXPECT_EQ(shown.find("\ntotal,"), std::string::npos) << command << ": " << shown;
      if (std::string(command) == "summary") {
        EXPECT_EQ(shown, "") << damage.name;
      }
    }
    // The history of the damaged card is not shown; that of a sound one is.
    {
      std::ostringstream out;
      std::ostringstream err;
      EXPECT_EQ(cardfile_tool({"history", (folder / "1948B").string(), "2"}, out, err), 1)
          << damage.name;
      EXPECT_NE(err.str().find("record 2, card \"002 \": "), std::string::npos) << err.str();
      EXPECT_EQ(out.str(), "");
      EXPECT_EQ(cardfile_tool({"history", (folder / "1948B").string(), "3"}, out, err), 0)
          << err.str();
    }
    // A price update elsewhere in the file cannot count the value it records.
    folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n3,,7,8\n");
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(
        cardfile_tool({"prices", (folder / "1948B").string(), (folder / "guide.csv").string()}, out,
                      err),
        1)
        << damage.name;
    // SQLite's integrity check before the update finds what got past the
    // check of the key; check names the record as well.
    EXPECT_NE(err.str().find(damage.past_check ? "the file is damaged (CHECK constraint failed"
                                               : "record 2, card \"002 \": "),
              std::string::npos)
        << err.str();
    err.str("");
    EXPECT_EQ(cardfile_tool({"check", (folder / "1948B").string()}, out, err), 1) << damage.name;
    EXPECT_NE(err.str().find("record 2, card \"002 \": "), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find("integrity: CHECK constraint failed in card") != std::string::npos,
              damage.past_check)
        << err.str();
    EXPECT_EQ(folder.read("1948B"), before) << damage.name;
  }
}

// A row of the price history, or of a card's prices, changed behind the
// tool's back: the history it is in shows none of its rows.
TEST(DamagedHistory, HistoryRefusesIt) {
  struct Damage {
    const char* sql;
    bool of_value;  // the history of the value is damaged
    bool of_card;   // the history of card 001 is damaged
  } const kDamages[] = {
      {"UPDATE price_history SET value_after = 'lots'", true, false},
      {"UPDATE price_history SET cost_before = -1", true, false},
      {"UPDATE price_history SET at = 'yesterday'", true, true},
      {"UPDATE price_history SET edition = 'a' || char(10) || 'b'", true, true},
      {"UPDATE price_history SET edition = CAST('guide' AS BLOB)", true, true},
      {"UPDATE card_price SET buy_after = 'lots'", false, true},
      {"UPDATE card_price SET sell_before = 1000000", false, true},
      {"UPDATE card_price SET sell_after = -1", false, true},
      {"UPDATE card_price SET update_seq = 7", false, true},
  };
  for (const Damage& damage : kDamages) {
    TestFolder folder;
    load_cards(folder, {make_card({.number = "001", .inventory = "001"})});
    folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,7,8\n");
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(
        cardfile_tool({"prices", (folder / "1948B").string(), (folder / "guide.csv").string()}, out,
                      err),
        0)
        << err.str();
    run_sql(folder / "1948B", damage.sql);
    std::ostringstream shown;
    EXPECT_EQ(cardfile_tool({"history", (folder / "1948B").string()}, shown, err),
              damage.of_value ? 1 : 0)
        << damage.sql;
    if (damage.of_value) {
      EXPECT_EQ(shown.str(), "") << damage.sql;
      EXPECT_NE(err.str().find("price history row 1 is damaged"), std::string::npos) << err.str();
    }
    std::ostringstream of_card;
    EXPECT_EQ(cardfile_tool({"history", (folder / "1948B").string(), "1"}, of_card, err),
              damage.of_card ? 1 : 0)
        << damage.sql;
    if (damage.of_card) {
      EXPECT_EQ(of_card.str(), "") << damage.sql;
      EXPECT_NE(err.str().find("the prices of card 001 in price history row"), std::string::npos)
          << err.str();
    }
  }
}
