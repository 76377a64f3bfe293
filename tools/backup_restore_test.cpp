// backup and restore through the tool: refusals that change no file, copies
// that a running program cannot tear, a restore that a stale journal cannot
// spoil, and the backup that every command which replaces or changes cards
// keeps first.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "store/program_store.h"
#include "testing/card_fixtures.h"
#include "testing/file_size_limit.h"
#include "testing/test_folder.h"
#include "testing/tool_fixture.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(SOURCE_DIR) / "tests" / "fixtures";

struct BackupTest : ToolFixture {
  std::map<std::string, std::string> files() const { return folder.files(); }

  // The backup that the last command says it kept, by the command it gives
  // to put it back; "" when it kept none.
  std::string kept_backup() const {
    const std::string put_back = "; to put it back: vurn-cardfile restore ";
    const std::size_t at = out.find(put_back);
    if (!out.starts_with("kept the card file as it was in ") || at == std::string::npos) return "";
    const std::string restore =
        out.substr(at + put_back.size(), out.find('\n') - at - put_back.size());
    return restore.substr(0, restore.find(' '));
  }
};

std::vector<CardRecord> numbered_cards(int count) {
  std::vector<CardRecord> cards;
  for (int n = 1; n <= count; ++n) {
    cards.push_back(make_card({.number = std::to_string(1000 + n).substr(1),
                               .inventory = std::to_string(1000 + n % 7).substr(1)}));
  }
  return cards;
}

// Sets the inventory of every card in SQL, as another program would.
constexpr const char* kEveryInventory999 =
    "UPDATE card SET rest = CAST(substr(rest, 1, 20) || '999' || substr(rest, 24) AS BLOB)";

}  // namespace

TEST_F(BackupTest, ABackupRestoredGivesBackEveryByteAndARunningProgramSeesIt) {
  ASSERT_EQ(tool({"load", path("1948B"), SHIPPED_SET}), 0) << err;
  run_sql(folder / "1948B",
          "UPDATE card SET rest = CAST(substr(rest, 1, 20) || '002' || substr(rest, 24) AS BLOB) "
          "WHERE seq % 3 = 0");
  const std::vector<CardRecord> kept = dump_cards(folder);
  ASSERT_EQ(tool({"backup", path("1948B"), path("1948B.backup")}), 0) << err;
  EXPECT_EQ(out, "backed up 48 cards, 32 copies held, 48 copies wanted into " +
                     path("1948B.backup") + "\n");
  EXPECT_EQ(dump_cards(folder, "1948B.backup"), kept);

  run_sql(folder / "1948B", kEveryInventory999);
  ProgramCardFiles card_files(CardFileOptions{folder.path(), 5000});
  const std::unique_ptr<CardFile> running = card_files.make();  // vurn, at the lookup's prompt
  ASSERT_EQ(running->open_io("1948B"), FileStatus::ok());
  CardRecord area = kept[2];
  ASSERT_EQ(running->read_key(area), FileStatus::ok());
  EXPECT_EQ(area.inventory(), "999");
  const std::vector<CardRecord> replaced = dump_cards(folder);
  ASSERT_EQ(tool({"restore", path("1948B.backup"), path("1948B")}), 0) << err;
  EXPECT_TRUE(out.ends_with("\nrestored 48 cards, 32 copies held, 48 copies wanted from " +
                            path("1948B.backup") + " into " + path("1948B") + "\n"))
      << out;
  EXPECT_EQ(dump_cards(folder), kept);
  ASSERT_EQ(running->read_key(area), FileStatus::ok());
  EXPECT_EQ(area, kept[2]);

  // The cards the restore replaced were kept first, and the command it names
  // puts them back.
  const std::string put_back = "; to put it back: vurn-cardfile restore ";
  ASSERT_TRUE(out.starts_with("kept the card file as it was in " + path("1948B.backups/1948B.")))
      << out;
  const std::string line = out.substr(0, out.find('\n'));
  const std::string kept_as = line.substr(line.find(put_back) + put_back.size());
  ASSERT_EQ(kept_as.substr(kept_as.find(' ')), " " + path("1948B")) << line;
  ASSERT_EQ(tool({"restore", kept_as.substr(0, kept_as.find(' ')), path("1948B")}), 0) << err;
  EXPECT_EQ(dump_cards(folder), replaced);

  // A missing card file is made anew; --force replaces an old backup.
  ASSERT_EQ(tool({"restore", path("1948B.backup"), path("new")}), 0) << err;
  EXPECT_EQ(dump_cards(folder, "new"), kept);
  run_sql(folder / "1948B", kEveryInventory999);
  ASSERT_EQ(tool({"backup", "--force", path("1948B"), path("1948B.backup")}), 0) << err;
  EXPECT_EQ(dump_cards(folder, "1948B.backup"), dump_cards(folder));
}

TEST_F(BackupTest, RefusalsSayWhyAndChangeNoFile) {
  load_cards(folder, numbered_cards(3));
  fs::copy_file(folder / "1948B", folder / "damaged");
  run_sql(folder / "damaged",
          "UPDATE card SET rest = CAST(substr(rest, 1, 20) || 'ab1' || substr(rest, 24) AS BLOB) "
          "WHERE seq = 2");
  fs::copy_file(folder / "1948B", folder / "newer");
  run_sql(folder / "newer", "PRAGMA user_version = 99");
  folder.write("junk", std::string(4096, 'x'));
  folder.write("old-backup", "an old backup");
  folder.write("a-file", "x");
  fs::create_directory(folder / "a-folder");
  fs::create_directory(folder / "read-only");
  ::chmod(path("read-only").c_str(), 0555);
  fs::create_symlink(folder / "1948B", folder / "link");
  const std::string card = "vurn-cardfile: backup " + path("1948B") + ": ";
  const std::string into = "vurn-cardfile: restore " + path("1948B") + ": ";
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  std::vector<Case> cases = {
      {{"backup", path("1948B"), path("old-backup")},
       card + path("old-backup") + " exists (give --force to replace it); " + path("old-backup") +
           " unchanged"},
      {{"backup", path("1948B"), path("no-folder/")}, path("no-folder/") + " is not a folder"},
      {{"backup", path("1948B"), path("a-file/")}, path("a-file/") + " is not a folder"},
      {{"backup", "--force", path("1948B"), path("1948B")}, "is the card file itself"},
      {{"backup", "--force", path("1948B"), path("link")}, "is the card file itself"},
      {{"backup", path("1948B"), path("a-file/backup")}, ": Not a directory"},
      {{"backup", path("1948B"), path("no-folder/backup")}, ": No such file or directory"},
      {{"backup", path("junk"), path("backup")}, "cannot open: not a card file"},
      // Names that SQLite takes as a card file's companions: the next open
      // of that card file would play the backup back into it, or delete it.
      {{"backup", path("1948B"), path("1948B-journal")},
       path("1948B-journal") + " is the name SQLite gives the journal of " + path("1948B")},
      {{"backup", path("1948B"), path("other-wal")}, "the wal of " + path("other")},
      {{"backup", "--force", path("1948B"), path("x-shm")}, "give the backup another name"},
      {{"backup", path("damaged"), path("backup")}, "record 2, card \"002 \": a number"},
      {{"backup", path("damaged"), path("backup")}, "the card file is not sound"},
      {{"restore", path("junk"), path("1948B")},
       into + path("junk") + ": not a card file; nothing changed"},
      {{"restore", path("damaged"), path("1948B")}, into + path("damaged") + ", record 2"},
      {{"restore", path("damaged"), path("1948B")},
       path("damaged") + " is not sound; nothing changed"},
      {{"restore", path("absent"), path("1948B")}, "no such file"},
      {{"restore", path("newer"), path("1948B")},
       "a card file of version 99, made by a newer program"},
      {{"restore", path("link"), path("1948B")}, "is the card file itself; nothing changed"},
      {{"restore", path("1948B"), path("junk")},
       into.substr(0, into.size() - 2 - path("1948B").size()) + path("junk") + ": " + path("junk") +
           " is not a card file (give --force to replace it"},
      {{"restore", path("1948B"), path("a-folder")}, "is not a card file (give --force"},
  };
  // Root writes into a folder whatever its permissions say.
  if (geteuid() != 0) {
    cases.push_back({{"backup", path("1948B"), path("read-only/backup")}, ": Permission denied"});
  }
  const auto before = files();
  for (const Case& c : cases) {
    EXPECT_EQ(tool(c.args), 1) << c.says;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.says << "\n" << err;
    EXPECT_EQ(out, "");
    EXPECT_EQ(files(), before) << c.says;
  }
}

TEST_F(BackupTest, ABackupWhileTheLookupHasTheFileOpenHoldsItsConfirmedUpdate) {
  load_cards(folder, numbered_cards(3));
  ProgramCardFiles card_files(CardFileOptions{folder.path(), 5000});
  const std::unique_ptr<CardFile> lookup = card_files.make();
  ASSERT_EQ(lookup->open_io("1948B"), FileStatus::ok());
  CardRecord area = make_card({.number = "002"});
  ASSERT_EQ(lookup->read_key(area), FileStatus::ok());
  area.set_inventory("042");
  ASSERT_EQ(lookup->rewrite(area), FileStatus::ok());
  ASSERT_EQ(tool({"backup", path("1948B"), path("backup")}), 0) << err;
  EXPECT_EQ(dump_cards(folder, "backup")[1], area);
  EXPECT_EQ(lookup->read_key(area), FileStatus::ok());
}

TEST_F(BackupTest, ABackupWaitsForAnUpdateInProgressAndHoldsIt) {
  load_cards(folder, numbered_cards(3));
  OtherProgram other(folder / "1948B");
  ASSERT_TRUE(other.exec("BEGIN EXCLUSIVE"));
  ASSERT_TRUE(other.exec(kEveryInventory999));
  std::thread commit([&other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other.exec("COMMIT");
  });
  const int status = tool({"backup", path("1948B"), path("backup")});
  commit.join();
  ASSERT_EQ(status, 0) << err;
  for (const CardRecord& c : dump_cards(folder, "backup")) EXPECT_EQ(c.inventory(), "999");
}

TEST_F(BackupTest, ARestoreOverAStaleJournalGivesTheBackupWhole) {
  const std::vector<CardRecord> cards = numbered_cards(600);
  load_cards(folder, cards);
  ASSERT_EQ(tool({"backup", path("1948B"), path("backup")}), 0) << err;
  // Changes after the backup, so that the journal below holds pages that the
  // backup does not.
  run_sql(folder / "1948B",
          "UPDATE card SET rest = CAST(substr(rest, 1, 23) || '555' || substr(rest, 27) AS BLOB)");
  // A program killed in the middle of an update: its journal stays beside the
  // card file, and pages of the update may be in the file already.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    OtherProgram killed(folder / "1948B");
    killed.exec("PRAGMA cache_size = 1; BEGIN");
    killed.exec(kEveryInventory999);
    _exit(0);
  }
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(fs::exists(folder / "1948B-journal"));
  ASSERT_GT(fs::file_size(folder / "1948B-journal"), 0u);

  ASSERT_EQ(tool({"restore", path("backup"), path("1948B")}), 0) << err;
  EXPECT_FALSE(fs::exists(folder / "1948B-journal"));
  EXPECT_EQ(dump_cards(folder), cards);
  EXPECT_EQ(tool({"check", path("1948B")}), 0) << err;
}

TEST_F(BackupTest, AWriteThatFailsHalfWayLeavesEveryFileAsItWas) {
  load_cards(folder, numbered_cards(600), "big");
  load_cards(folder, numbered_cards(1));
  std::string fixed;
  for (const CardRecord& c : numbered_cards(600)) fixed += std::string(c.bytes()) + "\n";
  folder.write("cards.txt", fixed);
  const auto before = files();
  {
    const FileSizeLimit full(64 * 1024);  // the big card file is larger
    EXPECT_EQ(tool({"load", path("new"), path("cards.txt")}), 1);
    EXPECT_NE(err.find("cannot write: "), std::string::npos) << err;
    EXPECT_EQ(tool({"backup", path("big"), path("backup")}), 1);
    EXPECT_NE(err.find("cannot write " + path("backup") + ": "), std::string::npos) << err;
    EXPECT_EQ(tool({"restore", "--no-backup", path("big"), path("1948B")}), 1);
    EXPECT_NE(err.find("cannot write: "), std::string::npos) << err;
  }
  EXPECT_EQ(files(), before);
  EXPECT_EQ(tool({"check", path("1948B")}), 0) << err;
}

TEST_F(BackupTest, ACopyThatCannotBeginSaysTheSystemsReason) {
  load_cards(folder, numbered_cards(3));
  const auto before = files();
  {
    const FileSizeLimit full(1024);  // not one page of the copy fits
    EXPECT_EQ(tool({"backup", path("1948B"), path("backup")}), 1);
    EXPECT_NE(err.find("cannot write " + path("backup") + ": disk I/O error: File too large; "),
              std::string::npos)
        << err;
    EXPECT_EQ(tool({"restore", path("1948B"), path("new")}), 1);
    EXPECT_NE(err.find("cannot write: disk I/O error: File too large; nothing changed"),
              std::string::npos)
        << err;
  }
  EXPECT_EQ(files(), before);
}

TEST_F(BackupTest, EveryCommandThatReplacesOrChangesCardsKeepsThemFirst) {
  std::string fixed;
  for (const CardRecord& c : numbered_cards(5)) fixed += std::string(c.bytes()) + "\n";
  folder.write("cards.txt", fixed);
  folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n2,,5,6\n");
  folder.write("same.csv", "card_number,alpha_suffix,buy_price,sell_price\n2,,1,2\n");
  folder.write("unknown.csv", "card_number,alpha_suffix,buy_price,sell_price\n9,,5,6\n");
  load_cards(folder, numbered_cards(7), "backup");
  folder.write("junk", std::string(4096, 'x'));
  const std::string card_file = path("1948B");
  struct Case {
    std::vector<std::string> args;
    bool kept;
  } cases[] = {
      {{"load", "--replace", card_file, path("cards.txt")}, true},
      {{"prices", card_file, path("guide.csv")}, true},
      {{"restore", path("backup"), card_file}, true},
      {{"load", "--replace", "--no-backup", card_file, path("cards.txt")}, false},
      {{"prices", "--no-backup", card_file, path("guide.csv")}, false},
      {{"restore", "--no-backup", path("backup"), card_file}, false},
      {{"load", "--replace", "--dry-run", card_file, path("cards.txt")}, false},
      {{"prices", "--dry-run", card_file, path("guide.csv")}, false},
      {{"restore", "--dry-run", path("backup"), card_file}, false},
      {{"prices", card_file, path("same.csv")}, false},     // changes no price
      {{"prices", card_file, path("unknown.csv")}, false},  // refused
      {{"load", card_file, path("cards.txt")}, false},      // refused: it holds cards
      {{"restore", path("junk"), card_file}, false},        // refused
      {{"load", path("new"), path("cards.txt")}, false},    // nothing was there
      {{"restore", path("backup"), path("new")}, false},
  };
  for (const Case& c : cases) {
    const std::string row = c.args[0] + " " + c.args[1];
    fs::remove_all(folder / "1948B.backups");
    fs::remove(folder / "1948B");
    fs::remove(folder / "new");
    fs::remove(folder / "new.backups");
    load_cards(folder, numbered_cards(3));
    const std::vector<CardRecord> before = dump_cards(folder);
    tool(c.args);
    const std::string kept = kept_backup();
    if (!c.kept) {
      EXPECT_EQ(kept, "") << row << "\n" << out;
      EXPECT_FALSE(fs::exists(folder / "1948B.backups")) << row;
      EXPECT_FALSE(fs::exists(folder / "new.backups")) << row;
      continue;
    }
    EXPECT_EQ(err, "") << row;
    ASSERT_NE(kept, "") << row << "\n" << out;
    EXPECT_TRUE(out.starts_with("kept the card file as it was in " + kept +
                                "; to put it back: vurn-cardfile restore " + kept + " " +
                                card_file + "\n"))
        << out;
    EXPECT_EQ(fs::path(kept).parent_path(), folder / "1948B.backups") << row;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "1948B.backups"), {}), 1) << row;
    EXPECT_NE(dump_cards(folder), before) << row;
    EXPECT_EQ(dump_cards(folder, "1948B.backups/" + fs::path(kept).filename().string()), before)
        << row;
  }
}

TEST_F(BackupTest, ABackupThatCannotBeMadeStopsTheCommandBeforeAnythingChanges) {
  load_cards(folder, numbered_cards(600));  // larger than the limit of a full disk below
  std::string fixed;
  for (const CardRecord& c : numbered_cards(5)) fixed += std::string(c.bytes()) + "\n";
  folder.write("cards.txt", fixed);
  folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n2,,5,6\n");
  load_cards(folder, numbered_cards(7), "backup");
  const std::string card_file = path("1948B");
  const std::vector<std::vector<std::string>> commands = {
      {"load", "--replace", card_file, path("cards.txt")},
      {"prices", card_file, path("guide.csv")},
      {"restore", path("backup"), card_file},
  };
  struct Failure {
    const char* what;
    std::function<void()> make;
    rlim_t file_size_limit;
    const char* says;
  };
  std::vector<Failure> failures = {
      {"a full disk", [] {}, 16 * 1024, "File too large"},
      {"a file where the folder goes", [&] { folder.write("1948B.backups", "mine"); },
       RLIM_INFINITY, "1948B.backups is not a folder"},
  };
  // Root writes into a folder whatever its permissions say.
  if (geteuid() != 0) {
    failures.push_back({"a read-only folder",
                        [&] {
                          fs::create_directory(folder / "1948B.backups");
                          ::chmod(path("1948B.backups").c_str(), 0555);
                        },
                        RLIM_INFINITY, "Permission denied"});
  }
  for (const Failure& f : failures) {
    std::error_code ignored;
    fs::permissions(folder / "1948B.backups", fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(folder / "1948B.backups");
    f.make();
    const auto before = files();
    for (const std::vector<std::string>& args : commands) {
      const std::string row = std::string(f.what) + ", " + args[0];
      int status = 0;
      {
        const FileSizeLimit limit(f.file_size_limit);
        status = tool(args);
      }
      EXPECT_EQ(status, 1) << row;
      EXPECT_NE(err.find(f.says), std::string::npos) << row << "\n" << err;
      EXPECT_TRUE(err.ends_with(" (give --no-backup to go on without one); nothing changed\n"))
          << row << "\n"
          << err;
      EXPECT_EQ(out, "") << row;
      EXPECT_EQ(files(), before) << row;
    }
  }
  // Told to go on without a backup, the command goes on.
  EXPECT_EQ(tool({"prices", "--no-backup", card_file, path("guide.csv")}), 0) << err;
  EXPECT_EQ(dump_cards(folder)[1].buy_price(), "000500");
}

TEST_F(BackupTest, ABackupIntoAFolderIsNamedByTheCardFileAndTheTimeAndGoesOverNoFile) {
  load_cards(folder, numbered_cards(3));
  fs::create_directory(folder / "backups");
  std::set<std::string> made;
  for (const std::string& dest : {path("backups"), path("backups") + "/", path("backups")}) {
    ASSERT_EQ(tool({"backup", "--force", path("1948B"), dest}), 0) << err;
    const std::string prefix = "backed up 3 cards, 6 copies held, 0 copies wanted into " +
                               (folder / "backups" / "1948B.").string();
    ASSERT_TRUE(out.starts_with(prefix)) << out;
    const std::string name = "1948B." + out.substr(prefix.size(), out.size() - prefix.size() - 1);
    EXPECT_EQ(dump_cards(folder, "backups/" + name), numbered_cards(3)) << name;
    EXPECT_TRUE(made.insert(name).second) << name << " twice";
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "backups"), {}), 3);
}

TEST_F(BackupTest, ADryRunOfARestoreSaysWhatWouldChangeAndChangesNotAByte) {
  // A card file of version 1, which a restore would replace: a dry run may not
  // even upgrade it. Its backup holds one card more and one copy less.
  fs::copy_file(kFixtures / "1948B-version-1", folder / "1948B");
  fs::copy_file(kFixtures / "1948B-version-1", folder / "backup");
  run_sql(folder / "backup",
          "UPDATE card SET record = CAST(substr(record, 1, 55) || '000' || substr(record, 59) "
          "AS BLOB) WHERE substr(record, 1, 4) = x'30333620';"
          "INSERT INTO card (record) SELECT CAST('099 ' || substr(record, 5) AS BLOB) FROM card "
          "WHERE substr(record, 1, 4) = x'30313241'");
  const auto before = files();
  ASSERT_EQ(tool({"restore", "--dry-run", path("backup"), path("1948B")}), 0) << err;
  EXPECT_EQ(out,
            "cards 8 -> 9: 1 added, 0 removed, 1 changed, 7 unchanged\n"
            "copies held 9 -> 10, copies wanted 13 -> 15\n"
            "value at selling prices 1,760.00 -> 1,630.00, cost to complete 1,085.00 -> "
            "1,210.00\n"
            "would restore 9 cards, 10 copies held, 15 copies wanted from " +
                path("backup") + " into " + path("1948B") + "; nothing changed (dry run)\n");
  EXPECT_EQ(err, "");
  ASSERT_EQ(tool({"restore", "--dry-run", path("backup"), path("new")}), 0) << err;
  EXPECT_TRUE(out.starts_with("cards 0 -> 9: 9 added, 0 removed, 0 changed, 0 unchanged\n")) << out;
  // A dry run refuses what the restore would refuse.
  folder.write("junk", std::string(4096, 'x'));
  const auto with_junk = files();
  EXPECT_EQ(tool({"restore", "--dry-run", path("junk"), path("1948B")}), 1);
  EXPECT_NE(err.find(path("junk") + ": not a card file; nothing changed"), std::string::npos)
      << err;
  EXPECT_EQ(tool({"restore", "--dry-run", path("backup"), path("junk")}), 1);
  EXPECT_NE(err.find(path("junk") + " is not a card file (give --force to replace it"),
            std::string::npos)
      << err;
  // Forced, or over a damaged card file, the restore would keep the file aside.
  ASSERT_EQ(tool({"restore", "--dry-run", "--force", path("backup"), path("junk")}), 0) << err;
  EXPECT_TRUE(out.starts_with("would keep " + path("junk") +
                              " aside (not a card file) and put "
                              "the backup in its place\ncards 0 -> 9: 9 added, "))
      << out;
  EXPECT_EQ(files(), with_junk);
  fs::remove(folder / "junk");
  EXPECT_EQ(files(), before);
}

// A killed load, backup or restore leaves NAME.new-PID and its journal; the
// next command on that file removes them and says so. The files of a program
// still running stay.
TEST_F(BackupTest, WhatAKilledCommandLeftIsRemovedByTheNext) {
  load_cards(folder, numbered_cards(3));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string gone = std::to_string(child);
  const std::string running = std::to_string(getpid());
  for (const std::string& name :
       {"1948B.new-" + gone, "1948B.new-" + gone + "-journal", "1948B.new-" + gone + "-2",
        "backup.new-" + gone, "1948B.new-" + running, "1948B.new-x" + gone,
        std::string("1948B.old")}) {
    folder.write(name, "left");
  }
  ASSERT_EQ(tool({"check", path("1948B")}), 0) << err;
  for (const std::string& name :
       {"1948B.new-" + gone, "1948B.new-" + gone + "-journal", "1948B.new-" + gone + "-2"}) {
    EXPECT_FALSE(fs::exists(folder / name)) << name;
    EXPECT_NE(err.find("check " + path("1948B") + ": removed " + path(name) +
                       ", left by a program that was killed"),
              std::string::npos)
        << err;
  }
  for (const std::string& name : {"backup.new-" + gone, "1948B.new-" + running,
                                  "1948B.new-x" + gone, std::string("1948B.old")}) {
    EXPECT_TRUE(fs::exists(folder / name)) << name;
  }
  // The backup's leftovers go with the next command that names the backup.
  ASSERT_EQ(tool({"backup", path("1948B"), path("backup")}), 0) << err;
  EXPECT_FALSE(fs::exists(folder / ("backup.new-" + gone)));
  EXPECT_NE(err.find("removed " + path("backup.new-" + gone)), std::string::npos) << err;
}

// A restore is what a damaged card file needs: it restores, and keeps the
// damaged file, with its journal, aside under the name it prints. A file
// that is no card file at all is replaced only with --force, and kept too.
TEST_F(BackupTest, ARestoreOverADamagedCardFileKeepsItAside) {
  const std::vector<CardRecord> cards = numbered_cards(200);
  load_cards(folder, cards);
  ASSERT_EQ(tool({"backup", path("1948B"), path("backup")}), 0) << err;
  const std::string sound = folder.read("1948B");
  struct Damage {
    const char* name;
    void (*make)(const BackupTest&);
    bool force;
  };
  const Damage kDamages[] = {
      {"cut short",
       [](const BackupTest& t) { t.folder.write("1948B", t.folder.read("1948B").substr(0, 6000)); },
       false},
      {"a damaged page",
       [](const BackupTest& t) {
         std::string bytes = t.folder.read("1948B");
         for (std::size_t i = 4096; i < 8192; ++i) bytes[i] = static_cast<char>(i * 7);
         t.folder.write("1948B", bytes);
       },
       false},
      {"switched to WAL",
       [](const BackupTest& t) { run_sql(t.folder / "1948B", "PRAGMA journal_mode = WAL"); },
       false},
      {"an unsound record",
       [](const BackupTest& t) {
         run_sql(t.folder / "1948B", "UPDATE card SET rest = substr(rest, 1, 25) WHERE seq = 2");
       },
       false},
      {"a journal that is not its own",
       [](const BackupTest& t) { t.folder.write("1948B-journal", t.folder.read("backup")); },
       false},
      {"no card file, forced", [](const BackupTest& t) { t.folder.write("1948B", "a letter\n"); },
       true},
  };
  for (const Damage& d : kDamages) {
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      const std::string name = entry.path().filename().string();
      if (name != "backup") fs::remove(entry.path());
    }
    folder.write("1948B", sound);
    d.make(*this);
    const std::string damaged = folder.read("1948B");
    const bool journal = fs::exists(folder / "1948B-journal");
    const std::string its_journal = journal ? folder.read("1948B-journal") : "";
    std::vector<std::string> args{"restore", path("backup"), path("1948B")};
    if (d.force) args.insert(args.begin() + 1, "--force");
    ASSERT_EQ(tool(args), 0) << d.name << ": " << err;
    const std::string kept =
        d.force ? "the file that was there is kept as " : "the damaged card file is kept as ";
    const std::size_t at = out.find(kept);
    ASSERT_NE(at, std::string::npos) << d.name << ": " << out;
    const std::string aside = out.substr(at + kept.size(), out.find('\n', at) - at - kept.size());
    EXPECT_TRUE(aside.starts_with(path("1948B.damaged-"))) << aside;
    EXPECT_TRUE(folder.read(fs::path(aside).filename().string()) == damaged) << d.name;
    if (journal) {
      EXPECT_TRUE(folder.read(fs::path(aside).filename().string() + "-journal") == its_journal)
          << d.name;
    }
    EXPECT_EQ(dump_cards(folder), cards) << d.name;
    EXPECT_EQ(tool({"check", path("1948B")}), 0) << d.name << ": " << err;
  }
  // A restore that cannot write the new file leaves the damaged one where it
  // was, with its journal, and nothing aside.
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    if (entry.path().filename() != "backup") fs::remove(entry.path());
  }
  folder.write("1948B", sound.substr(0, 6000));
  folder.write("1948B-journal", folder.read("backup"));
  const auto before = files();
  {
    const FileSizeLimit full(8 * 1024);  // the backup is larger
    EXPECT_EQ(tool({"restore", path("backup"), path("1948B")}), 1);
  }
  EXPECT_NE(err.find("cannot write: "), std::string::npos) << err;
  EXPECT_TRUE(files() == before);
}
