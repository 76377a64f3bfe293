// The backup that every command which replaces or changes cards keeps first,
// backups into a folder, and the dry run of a restore.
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

#include "backups/card_backup.h"
#include "store/batch_store.h"
#include "store/damage_check.h"
#include "store/program_store.h"
#include "testing/backup_fixture.h"
#include "testing/card_fixtures.h"
#include "testing/file_size_limit.h"
#include "testing/raw_sql.h"
#include "testing/test_folder.h"
#include "testing/tool_fixture.h"
#include "testing/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using namespace backup_testing;

}  // namespace

TEST_F(BackupTest, EveryCommandThatReplacesOrChangesCardsKeepsThemFirst) {
  std::string fixed;
  for (const CardRecord& c : numbered_cards(5)) fixed += std::string(c.bytes()) + "\n";
  folder.write("cards.txt", fixed);
  std::string same;  // the cards the card file holds, in its write order, and reversed
  std::string reversed;
  for (const CardRecord& c : numbered_cards(3)) {
    same += std::string(c.bytes()) + "\n";
    reversed.insert(0, std::string(c.bytes()) + "\n");
  }
  folder.write("same.txt", same);
  folder.write("reversed.txt", reversed);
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
      {{"prices", card_file, path("same.csv")}, false},                // changes no price
      {{"load", "--replace", card_file, path("same.txt")}, false},     // changes nothing
      {{"load", "--replace", card_file, path("reversed.txt")}, true},  // the write order
      {{"prices", card_file, path("unknown.csv")}, false},             // refused
      {{"load", card_file, path("cards.txt")}, false},                 // refused: it holds cards
      {{"restore", path("junk"), card_file}, false},                   // refused
      {{"load", path("new"), path("cards.txt")}, false},               // nothing was there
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

// The folder keeps the newest ten of the backups the commands made, whatever
// the user keeps there under such names (card files dated in years to come,
// a text), and each command says which one it removed.
TEST_F(BackupTest, RotationRemovesOnlyTheCommandsOwnBackupsAndSaysWhich) {
  load_cards(folder, numbered_cards(3));
  folder.write("a.csv", "card_number,alpha_suffix,buy_price,sell_price\n2,,5,6\n");
  folder.write("b.csv", "card_number,alpha_suffix,buy_price,sell_price\n2,,7,8\n");
  fs::create_directory(folder / "1948B.backups");
  std::vector<std::string> users;
  for (int year = 2091; year <= 2100; ++year) {
    users.push_back("1948B.backups/1948B." + std::to_string(year) + "-01-01T00-00-00Z");
    folder.write(users.back(), folder.read("1948B"));
  }
  users.push_back("1948B.backups/1948B.2019-12-31T00-00-00Z");
  folder.write(users.back(), "a note of mine\n");
  std::vector<std::string> made;
  for (std::size_t run = 0; run < 12; ++run) {
    ASSERT_EQ(tool({"prices", path("1948B"), path(run % 2 == 0 ? "a.csv" : "b.csv")}), 0) << err;
    made.push_back(kept_backup());
    const std::string second_line = out.substr(out.find('\n') + 1);
    if (run < 10) {
      EXPECT_EQ(out.find("removed"), std::string::npos) << run << "\n" << out;
    } else {
      EXPECT_TRUE(second_line.starts_with("removed the older automatic backup " + made[run - 10] +
                                          "\n(a restore takes back"))
          << run << "\n"
          << out;
    }
  }
  for (std::size_t i = 0; i < made.size(); ++i) EXPECT_EQ(fs::exists(made[i]), i >= 2) << made[i];
  for (const std::string& name : users) EXPECT_TRUE(fs::exists(folder / name)) << name;
  EXPECT_EQ(folder.read(users.back()), "a note of mine\n");
}

// The command that a kept backup is put back with works as it is printed, for
// a card file whose name begins with a dash as well.
TEST_F(BackupTest, TheCommandToPutTheBackupBackWorksForANameThatBeginsWithADash) {
  load_cards(folder, numbered_cards(3), "-1948B");
  folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n2,,5,6\n");
  const std::vector<CardRecord> before = dump_cards(folder, "-1948B");
  const fs::path was = fs::current_path();
  fs::current_path(folder.path());
  ASSERT_EQ(tool({"prices", "--", "-1948B", "guide.csv"}), 0) << err;
  const std::string lead = "; to put it back: vurn-cardfile ";
  const std::size_t at = out.find(lead);
  ASSERT_NE(at, std::string::npos) << out;
  std::istringstream words(out.substr(at + lead.size(), out.find('\n') - at - lead.size()));
  std::vector<std::string> put_back;
  for (std::string word; words >> word;) put_back.push_back(word);
  const int status = tool(put_back);
  fs::current_path(was);
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(dump_cards(folder, "-1948B"), before);
}

// New prices are made while their backup's copy is checked, and kept only
// once it is found sound: a card file with a page that nothing uses, which
// only SQLite's integrity check finds, gets no backup, and the update of
// every card (the last-name index dropped and built again) is undone.
TEST_F(BackupTest, NewPricesAreKeptOnlyOnceTheirBackupIsFoundSound) {
  std::vector<CardRecord> cards;
  std::string guide = "card_number,alpha_suffix,buy_price,sell_price\n";
  for (int n = 1; n <= 600; ++n) {
    for (const char* suffix : {"", "A"}) {
      cards.push_back(make_card({.number = std::to_string(1000 + n).substr(1), .suffix = suffix}));
      guide += std::to_string(n) + "," + suffix + ",3.21,4.32\n";
    }
  }
  load_cards(folder, cards);
  folder.write("guide.csv", guide);
  run_sql(folder / "1948B",
          "CREATE TABLE lost(a); INSERT INTO lost VALUES (randomblob(20000)); "
          "PRAGMA writable_schema = ON; DELETE FROM sqlite_schema WHERE name = 'lost'");
  const auto before = files();
  EXPECT_EQ(tool({"prices", path("1948B"), path("guide.csv")}), 1);
  EXPECT_NE(err.find("never used"), std::string::npos) << err;
  EXPECT_TRUE(
      err.ends_with("the card file is damaged, so no backup can be kept and nothing can be "
                    "written into it (restore a backup over it); nothing changed\n"))
      << err;
  EXPECT_EQ(out, "");
  EXPECT_EQ(files(), before);
}

// What a card file that is not sound is refused with says what works: a
// damaged record can be loaded over without a backup, a damaged file takes
// no write at all (a dry run ends as the load would).
TEST_F(BackupTest, ACardFileThatIsNotSoundSaysWhatCanBeDone) {
  struct Damage {
    const char* what;
    const char* sql;
    const char* says;
    bool loads_without_backup;
  };
  const std::vector<Damage> kDamages = {
      {"a damaged record",
       "UPDATE card SET record = CAST(substr(record, 1, 55) || 'XXX' || substr(record, 59) AS "
       "BLOB) WHERE seq = 2",
       "so no backup can be kept (give --no-backup to go on without one); nothing changed\n", true},
      {"a damaged file",
       "CREATE TABLE lost(a); INSERT INTO lost VALUES (randomblob(20000)); "
       "PRAGMA writable_schema = ON; DELETE FROM sqlite_schema WHERE name = 'lost'",
       "so no backup can be kept and nothing can be written into it (restore a backup over "
       "it); nothing changed\n",
       false},
  };
  folder.write("cards", std::string(make_card({.number = "005"}).bytes()) + "\n");
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    fs::remove(folder / "1948B");
    load_cards(folder, numbered_cards(3));
    run_sql(folder / "1948B", d.sql);
    const auto before = files();
    EXPECT_EQ(tool({"load", "--replace", path("1948B"), path("cards")}), 1);
    EXPECT_TRUE(err.ends_with(d.says)) << err;
    EXPECT_EQ(files(), before);
    // A dry run ends as the load would, with and without --no-backup.
    EXPECT_EQ(tool({"load", "--replace", "--dry-run", path("1948B"), path("cards")}), 1);
    EXPECT_EQ(files(), before);
    EXPECT_EQ(tool({"load", "--replace", "--dry-run", "--no-backup", path("1948B"), path("cards")}),
              d.loads_without_backup ? 0 : 1)
        << err;
    EXPECT_EQ(files(), before);
    EXPECT_EQ(tool({"load", "--replace", "--no-backup", path("1948B"), path("cards")}),
              d.loads_without_backup ? 0 : 1)
        << err;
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
            "card 036 changed: held 1 -> 0\n"
            "card 099 added: Warren Spahn, held 2, wanted 2, buy 30.00, sell 60.00\n"
            "cards 8 -> 9: 1 added, 0 removed, 1 changed, 7 unchanged\n"
            "copies held 9 -> 10, copies wanted 13 -> 15\n"
            "value at selling prices 1,760.00 -> 1,630.00, cost to complete 1,085.00 -> "
            "1,210.00\n"
            "would restore 9 cards, 10 copies held, 15 copies wanted from " +
                path("backup") + " into " + path("1948B") + "; nothing changed (dry run)\n");
  EXPECT_EQ(err, "");
  ASSERT_EQ(tool({"restore", "--dry-run", path("backup"), path("new")}), 0) << err;
  EXPECT_NE(out.find("card 099 added: Warren Spahn, held 2, wanted 2, buy 30.00, sell 60.00\n"
                     "cards 0 -> 9: 9 added, 0 removed, 0 changed, 0 unchanged\n"),
            std::string::npos)
      << out;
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
                              "the backup in its place\ncard 001 added: "))
      << out;
  EXPECT_EQ(files(), with_junk);
  fs::remove(folder / "junk");
  EXPECT_EQ(files(), before);
}

// A killed load, backup or restore leaves NAME.new-PID and its journal; the
// next command on that file removes them and says so. The files of a program
// still running stay.

// What another program writes after the backup was made and before the
// change that the backup guards would be kept nowhere: the change is refused.
TEST_F(BackupTest, AChangeByAnotherProgramAfterTheBackupStopsTheWrite) {
  load_cards(folder, numbered_cards(1), "backup");  // what the restore writes
  const fs::path card_file = folder / "1948B";
  // Each write of the card file guarded by its backup: "" when it went
  // through, else why not.
  struct Case {
    const char* write;
    std::function<std::string(const SoundMark&)> run;
  } const cases[] = {
      {"load --replace",
       [&](const SoundMark& backed_up) {
         BatchStore store;
         EXPECT_FALSE(store.open(card_file, StoreMode::existing).is_failure());
         store.write_only_as_backed_up(backed_up);
         bool held_cards = false;
         return store.load(numbered_cards(1), true, held_cards).is_failure() ? store.error_message()
                                                                             : "";
       }},
      {"restore",
       [&](const SoundMark& backed_up) {
         CopyReport report;
         return restore_card_file(folder / "backup", card_file, report, false, backed_up)
                        .is_failure()
                    ? report.failure
                    : "";
       }},
  };
  for (const Case& c : cases) {
    fs::remove(card_file);
    fs::remove(folder / "kept");
    load_cards(folder, numbered_cards(3));
    CopyReport report;
    ASSERT_FALSE(backup_card_file(card_file, folder / "kept", false, report).is_failure());
    ASSERT_TRUE(report.source.known);
    run_sql(card_file, kEveryInventory999);  // between the backup and the write
    const std::vector<CardRecord> changed = dump_cards(folder, "1948B");
    EXPECT_EQ(c.run(report.source),
              "another program changed the card file after its backup was made; run the "
              "command again")
        << c.write;
    EXPECT_EQ(dump_cards(folder, "1948B"), changed) << c.write;

    // Unchanged since its backup, the file takes the write.
    CopyReport again;
    ASSERT_FALSE(backup_card_file(card_file, folder / "kept2", false, again).is_failure());
    fs::remove(folder / "kept2");
    EXPECT_EQ(c.run(again.source), "") << c.write;
    EXPECT_EQ(dump_cards(folder, "1948B"), numbered_cards(1)) << c.write;
  }
}

// The three commands that keep a backup before they write into `card_file`,
// with their inputs: cards for a load, a guide, and a backup to restore.
std::vector<std::vector<std::string>> replacing_commands(BackupTest& t,
                                                         const std::string& card_file) {
  load_cards(t.folder, numbered_cards(2), "backup");
  std::string fixed;
  for (const CardRecord& c : numbered_cards(5)) fixed += std::string(c.bytes()) + "\n";
  t.folder.write("cards.txt", fixed);
  t.folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n2,,5,6\n");
  return {{"load", "--replace", card_file, t.path("cards.txt")},
          {"prices", card_file, t.path("guide.csv")},
          {"restore", t.path("backup"), card_file}};
}

// A card file that the user may only read is refused before any backup is
// made: the command could not change it, and a backup would be kept for nothing.
TEST_F(BackupTest, ACardFileThatMayNotBeWrittenIsRefusedBeforeAnyBackup) {
  load_cards(folder, numbered_cards(3));
  const std::string card_file = path("1948B");
  const auto commands = replacing_commands(*this, card_file);
  ::chmod((folder / "1948B").c_str(), 0444);
  const auto before = files();
  for (const std::vector<std::string>& args : commands) {
    ToolRun run;
    EXPECT_EQ(tool_without_root(run, args, folder), 1) << args[0];
    EXPECT_EQ(run.out, "") << args[0];
    EXPECT_EQ(run.err, "vurn-cardfile: " + args[0] + " " + card_file +
                           ": cannot write: Permission denied; nothing changed\n");
    EXPECT_FALSE(fs::exists(folder / "1948B.backups")) << args[0];
    EXPECT_TRUE(files() == before) << args[0];  // nothing changed
  }
}

// So is one in a folder that takes no new file, where its journal cannot be
// made: the backup folder beside it may be writable, and would get a backup
// for nothing.
TEST_F(BackupTest, ACardFileWhoseFolderMayNotBeWrittenIsRefusedBeforeAnyBackup) {
  fs::create_directory(folder / "ro");
  load_cards(folder, numbered_cards(3), "ro/1948B");
  const std::string card_file = path("ro/1948B");
  const auto commands = replacing_commands(*this, card_file);
  fs::create_directory(folder / "ro" / "1948B.backups");
  ::chmod((folder / "ro" / "1948B.backups").c_str(), 0777);
  ::chmod((folder / "ro" / "1948B").c_str(), 0666);
  ::chmod((folder / "ro").c_str(), 0555);
  const auto before = files();
  for (const std::vector<std::string>& args : commands) {
    ToolRun run;
    EXPECT_EQ(tool_without_root(run, args, folder), 1) << args[0];
    EXPECT_EQ(run.out, "") << args[0];
    EXPECT_EQ(run.err, "vurn-cardfile: " + args[0] + " " + card_file + ": cannot write: " +
                           path("ro") + ": Permission denied; nothing changed\n");
    EXPECT_TRUE(fs::is_empty(folder / "ro" / "1948B.backups")) << args[0];
    EXPECT_TRUE(files() == before) << args[0];  // nothing changed
  }
  ::chmod((folder / "ro").c_str(), 0755);
}

// A restore over a card file of an older version is no change by another
// program: the file is not upgraded between its backup and the restore.
TEST_F(BackupTest, ARestoreOverAnOlderCardFileWritesTheBackupWhole) {
  fs::copy_file(kFixtures / "1948B-version-1", folder / "1948B");
  load_cards(folder, numbered_cards(2), "backup");
  ASSERT_EQ(tool({"restore", path("backup"), path("1948B")}), 0) << err;
  EXPECT_NE(kept_backup(), "") << out;
  EXPECT_EQ(dump_cards(folder), numbered_cards(2));
}
