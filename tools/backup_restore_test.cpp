// backup and restore through the tool: refusals that change no file, copies
// that a running program cannot tear, and a restore that a stale journal
// cannot spoil.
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
#include "testing/backup_fixture.h"
#include "testing/card_fixtures.h"
#include "testing/file_size_limit.h"
#include "testing/test_folder.h"
#include "testing/tool_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace backup_testing;

}  // namespace

// Takes a backup, changes every card, restores while a second handle has the card file open, then
// undoes that restore with the backup it kept. Each dump is compared with one taken earlier, so
// the order of dumps and updates matters.
TEST_F(BackupTest, ABackupRestoredGivesBackEveryByteAndARunningProgramSeesIt) {
  ASSERT_EQ(tool({"load", path("1948B"), SHIPPED_SET}), 0) << err;
  // Every third record gets 002 in its bytes 56 to 58, the inventory. That is 16 of the 48 cards
  // with 2 copies each, the 32 copies held that the backup must report.
  run_sql(
      folder / "1948B",
      "UPDATE card SET record = CAST(substr(record, 1, 55) || '002' || substr(record, 59) AS BLOB) "
      "WHERE seq % 3 = 0");
  const std::vector<CardRecord> kept = dump_cards(folder);
  ASSERT_EQ(tool({"backup", path("1948B"), path("1948B.backup")}), 0) << err;
  EXPECT_EQ(out, "backed up 48 cards, 32 copies held, 48 copies wanted into " +
                     path("1948B.backup") + "\n");
  EXPECT_EQ(dump_cards(folder, "1948B.backup"), kept);

  // The card file must differ from the backup before the restore, or the restore would find
  // nothing to change.
  run_sql(folder / "1948B", kEveryInventory999);
  ProgramCardFiles card_files(CardFileOptions{folder.path(), 5000});
  const std::unique_ptr<CardFile> running = card_files.make();  // vurn, at the lookup's prompt
  ASSERT_EQ(running->open_io("1948B"), FileStatus::ok());
  // The key comes from a card of the old dump; read_key then overwrites the rest of the area,
  // which is why it shows 999 next.
  CardRecord area = kept[2];
  ASSERT_EQ(running->read_key(area), FileStatus::ok());
  EXPECT_EQ(area.inventory(), "999");
  // Dumped just before the restore, this is what the automatic backup has to hold.
  const std::vector<CardRecord> replaced = dump_cards(folder);
  ASSERT_EQ(tool({"restore", path("1948B.backup"), path("1948B")}), 0) << err;
  // Only the end is compared, because the line about the kept card file comes first; the leading
  // newline makes sure that the restore's message starts a line of its own.
  EXPECT_TRUE(out.ends_with("\nrestored 48 cards, 32 copies held, 48 copies wanted from " +
                            path("1948B.backup") + " into " + path("1948B") + "\n"))
      << out;
  EXPECT_EQ(dump_cards(folder), kept);
  // The handle was opened before the restore and is not reopened. The area still holds the 999
  // record, so it can equal the old card only if this read fetched the restored one.
  ASSERT_EQ(running->read_key(area), FileStatus::ok());
  EXPECT_EQ(area, kept[2]);

  // The cards the restore replaced were kept first, and the command it names
  // puts them back.
  const std::string put_back = "; to put it back: vurn-cardfile restore ";
  ASSERT_TRUE(out.starts_with("kept the card file as it was in " + path("1948B.backups/1948B.")))
      << out;
  const std::string line = out.substr(0, out.find('\n'));
  // What follows the phrase is the two operands, "BACKUP CARDFILE". They are split at the first
  // space, so the test folder's path must not contain one.
  const std::string kept_as = line.substr(line.find(put_back) + put_back.size());
  ASSERT_EQ(kept_as.substr(kept_as.find(' ')), " " + path("1948B")) << line;
  // Runs the printed command's own operands, so the message is tested as something a user can
  // really type. The 999 cards must come back, not those of the first backup.
  ASSERT_EQ(tool({"restore", kept_as.substr(0, kept_as.find(' ')), path("1948B")}), 0) << err;
  EXPECT_EQ(dump_cards(folder), replaced);

  // A missing card file is made anew; --force replaces an old backup.
  ASSERT_EQ(tool({"restore", path("1948B.backup"), path("new")}), 0) << err;
  EXPECT_EQ(dump_cards(folder, "new"), kept);
  // The old backup no longer matches the card file after this, so equal dumps below mean that
  // --force did replace it.
  run_sql(folder / "1948B", kEveryInventory999);
  ASSERT_EQ(tool({"backup", "--force", path("1948B"), path("1948B.backup")}), 0) << err;
  EXPECT_EQ(dump_cards(folder, "1948B.backup"), dump_cards(folder));
}

// A restore of a backup that the card file holds already, page for page,
// writes nothing and keeps no backup, and its dry run says it would; a journal
// beside the card file, or any change since, makes it a restore again.
TEST_F(BackupTest, ARestoreThatWouldChangeNothingWritesNothingAndKeepsNoBackup) {
  load_cards(folder, numbered_cards(5));
  ASSERT_EQ(tool({"backup", path("1948B"), path("bk")}), 0) << err;
  // Taken after the backup, so bk itself is among the files that neither the dry run nor the
  // restore may change.
  const auto before = files();
  const std::string same = "the card file holds what " + path("bk") + " holds already: ";
  ASSERT_EQ(tool({"restore", "--dry-run", path("bk"), path("1948B")}), 0) << err;
  EXPECT_NE(out.find(same + "the restore would change nothing and keep no backup\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(out.ends_with("; nothing changed (dry run)\n")) << out;
  ASSERT_EQ(tool({"restore", path("bk"), path("1948B")}), 0) << err;
  // The whole output is compared here: a line about a kept or a restored card file would fail it.
  EXPECT_EQ(out, same + "nothing changed, and no backup was kept\n");
  EXPECT_EQ(files(), before);

  // An empty journal is enough: the cards are still the same, but the shortcut is not taken and a
  // backup is kept.
  folder.write("1948B-journal", "");
  ASSERT_EQ(tool({"restore", path("bk"), path("1948B")}), 0) << err;
  EXPECT_NE(kept_backup(), "") << out;
  // Without this the backup kept by the restore above would satisfy the next check, even if the
  // next restore kept none.
  fs::remove_all(folder / "1948B.backups");
  run_sql(folder / "1948B", kEveryInventory999);
  ASSERT_EQ(tool({"restore", path("bk"), path("1948B")}), 0) << err;
  EXPECT_NE(kept_backup(), "") << out;
  EXPECT_EQ(dump_cards(folder), dump_cards(folder, "bk"));
}

// Lays out one folder with a file for each kind of refusal, then runs a table of commands over it.
// Each must exit with 1, say its reason on err, print nothing on out and leave the files as they
// were, so the cases can share the folder.
TEST_F(BackupTest, RefusalsSayWhyAndChangeNoFile) {
  load_cards(folder, numbered_cards(3));
  fs::copy_file(folder / "1948B", folder / "damaged");
  // Puts letters into the inventory of the second record. The file still opens as a card file and
  // fails only when its records are checked, unlike junk, which fails on opening.
  run_sql(
      folder / "damaged",
      "UPDATE card SET record = CAST(substr(record, 1, 55) || 'ab1' || substr(record, 59) AS BLOB) "
      "WHERE seq = 2");
  fs::copy_file(folder / "1948B", folder / "newer");
  run_sql(folder / "newer", "PRAGMA user_version = 99");
  folder.write("junk", std::string(4096, 'x'));
  folder.write("old-backup", "an old backup");
  folder.write("a-file", "x");
  fs::create_directory(folder / "a-folder");
  fs::create_directory(folder / "read-only");
  ::chmod(path("read-only").c_str(), 0555);
  // The link has another name but leads to the same file, so a comparison of names would miss it;
  // the commands compare the files themselves.
  fs::create_symlink(folder / "1948B", folder / "link");
  fs::create_symlink("/dev/null", folder / "to-null");
  // A sound card for the load case, so that what is refused there is the name of the card file and
  // not the input.
  folder.write("cards.txt", std::string(make_card({}).bytes()) + "\n");
  const std::string card = "vurn-cardfile: backup " + path("1948B") + ": ";
  // Cases that restore into another file cut the path of 1948B and the ": " after it, two
  // characters, off the end of this and append their own target.
  const std::string into = "vurn-cardfile: restore " + path("1948B") + ": ";
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // The second member is looked for anywhere in err, so a case may give a whole message or just
  // the part that tells its reason. Some commands appear twice to check two lines of one refusal.
  std::vector<Case> cases = {
      {{"backup", path("1948B"), path("old-backup")},
       card + path("old-backup") + " exists (give --force to replace it); " + path("old-backup") +
           " unchanged"},
      {{"backup", path("1948B"), path("no-folder/")}, path("no-folder/") + " is not a folder"},
      {{"backup", path("1948B"), path("a-file/")}, path("a-file/") + " is not a folder"},
      {{"backup", "--force", path("1948B"), path("1948B")}, "is the card file itself"},
      {{"backup", "--force", path("1948B"), path("link")}, "is the card file itself"},
      // --force replaces a file, never a device or a pipe (as root, the system's own).
      {{"backup", "--force", path("1948B"), path("to-null")},
       card + path("to-null") + " is not a regular file; " + path("to-null") + " unchanged"},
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
      // A new card file never takes a name that SQLite gives another's companion.
      {{"restore", path("1948B"), path("1948B-journal")},
       path("1948B-journal") + " is the name SQLite gives the journal of " + path("1948B") +
           "; give the card file another name; nothing changed"},
      {{"load", path("1948B-wal"), path("cards.txt")},
       path("1948B-wal") + " is the name SQLite gives the wal of " + path("1948B") +
           "; give the card file another name; nothing loaded"},
      {{"restore", "--force", path("1948B"), path("to-null")},
       into.substr(0, into.size() - 2 - path("1948B").size()) + path("to-null") + ": " +
           path("to-null") + " is not a regular file; nothing changed"},
  };
  // Root writes into a folder whatever its permissions say.
  if (geteuid() != 0) {
    cases.push_back({{"backup", path("1948B"), path("read-only/backup")}, ": Permission denied"});
  }
  // Taken once all the files are laid out and never renewed, so a change made by one case also
  // fails the cases after it.
  const auto before = files();
  for (const Case& c : cases) {
    EXPECT_EQ(tool(c.args), 1) << c.says;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.says << "\n" << err;
    EXPECT_EQ(out, "");
    // For a restore from an unsound backup this covers the automatic backup too:
    // keep_before_restore checks BACKUP first and returns before it keeps a copy of the card file.
    EXPECT_EQ(files(), before) << c.says;
  }
}

// An update counts as confirmed once rewrite has returned ok. The backup must hold it although the
// lookup neither closes the file nor ends before the copy is made.
TEST_F(BackupTest, ABackupWhileTheLookupHasTheFileOpenHoldsItsConfirmedUpdate) {
  load_cards(folder, numbered_cards(3));
  ProgramCardFiles card_files(CardFileOptions{folder.path(), 5000});
  const std::unique_ptr<CardFile> lookup = card_files.make();
  ASSERT_EQ(lookup->open_io("1948B"), FileStatus::ok());
  // Only the number matters here: it is the key, and read_key fills in the rest of the card before
  // the inventory is changed.
  CardRecord area = make_card({.number = "002"});
  ASSERT_EQ(lookup->read_key(area), FileStatus::ok());
  area.set_inventory("042");
  ASSERT_EQ(lookup->rewrite(area), FileStatus::ok());
  ASSERT_EQ(tool({"backup", path("1948B"), path("backup")}), 0) << err;
  // Index 1 is card 002, the second of the three numbered cards.
  EXPECT_EQ(dump_cards(folder, "backup")[1], area);
  // The lookup's handle must still work after the backup has read the same file.
  EXPECT_EQ(lookup->read_key(area), FileStatus::ok());
}

TEST_F(BackupTest, ABackupWaitsForAnUpdateInProgressAndHoldsIt) {
  load_cards(folder, numbered_cards(3));
  OtherProgram other(folder / "1948B");
  // An exclusive transaction keeps other connections from reading the file as well as from writing
  // it, so the backup cannot copy the cards before the COMMIT.
  ASSERT_TRUE(other.exec("BEGIN EXCLUSIVE"));
  ASSERT_TRUE(other.exec(kEveryInventory999));
  // The commit has to come from another thread, since this one is held up inside the backup
  // command. The 300 milliseconds let the backup run into the lock first.
  std::thread commit([&other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other.exec("COMMIT");
  });
  const int status = tool({"backup", path("1948B"), path("backup")});
  // Joined before the status is asserted: a failed ASSERT returns from the test at once, and
  // destroying a thread that is still joinable ends the whole program.
  commit.join();
  ASSERT_EQ(status, 0) << err;
  // The update was made before the backup began but committed during it, so 999 on every card
  // means that the backup waited for it instead of taking the older cards.
  for (const CardRecord& c : dump_cards(folder, "backup")) EXPECT_EQ(c.inventory(), "999");
}

// Three states of the cards are in play: the backup's, the 555 change made after it, and the
// unfinished 999 update. The journal holds pages of the second, so playing it into the restored
// file would mix them with the backup's.
TEST_F(BackupTest, ARestoreOverAStaleJournalGivesTheBackupWhole) {
  const std::vector<CardRecord> cards = numbered_cards(600);
  load_cards(folder, cards);
  ASSERT_EQ(tool({"backup", path("1948B"), path("backup")}), 0) << err;
  // Changes after the backup, so that the journal below holds pages that the
  // backup does not.
  run_sql(folder / "1948B",
          "UPDATE card SET record = CAST(substr(record, 1, 58) || '555' || substr(record, 62) AS "
          "BLOB)");
  // A program killed in the middle of an update: its journal stays beside the
  // card file, and pages of the update may be in the file already.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    OtherProgram killed(folder / "1948B");
    // With a cache of one page SQLite must write changed pages to the file before any commit, and
    // for that it first has to write their old contents to the journal.
    killed.exec("PRAGMA cache_size = 1; BEGIN");
    killed.exec(kEveryInventory999);
    // Leaves without running destructors, so the connection is neither closed nor rolled back and
    // the journal stays, as after a kill.
    _exit(0);
  }
  // The child must be gone before the files are looked at: until then it holds its lock on the
  // card file and may still be writing.
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(fs::exists(folder / "1948B-journal"));
  // SQLite plays back only a journal that holds something; with an empty one the restore would
  // pass without having met the case.
  ASSERT_GT(fs::file_size(folder / "1948B-journal"), 0u);

  ASSERT_EQ(tool({"restore", path("backup"), path("1948B")}), 0) << err;
  EXPECT_FALSE(fs::exists(folder / "1948B-journal"));
  // The cards must be those from before the 555 change, which neither the journal nor the file had
  // to offer any more.
  EXPECT_EQ(dump_cards(folder), cards);
  EXPECT_EQ(tool({"check", path("1948B")}), 0) << err;
}

// Load, backup and restore each start to write under a limit on file size that the 600 cards
// exceed. None may leave a partial new file, and the card file restored into must keep its one
// card.
TEST_F(BackupTest, AWriteThatFailsHalfWayLeavesEveryFileAsItWas) {
  load_cards(folder, numbered_cards(600), "big");
  load_cards(folder, numbered_cards(1));
  std::string fixed;
  for (const CardRecord& c : numbered_cards(600)) fixed += std::string(c.bytes()) + "\n";
  folder.write("cards.txt", fixed);
  const auto before = files();
  {
    // The limit lasts only for this block, so the comparison and the check command below run
    // without it.
    const FileSizeLimit full(64 * 1024);  // the big card file is larger
    EXPECT_EQ(tool({"load", path("new"), path("cards.txt")}), 1);
    EXPECT_NE(err.find("cannot write: "), std::string::npos) << err;
    EXPECT_EQ(tool({"backup", path("big"), path("backup")}), 1);
    EXPECT_NE(err.find("cannot write " + path("backup") + ": "), std::string::npos) << err;
    // With --no-backup the restore goes straight to its own write, so the error can't come from
    // the backup it would otherwise make first.
    EXPECT_EQ(tool({"restore", "--no-backup", path("big"), path("1948B")}), 1);
    EXPECT_NE(err.find("cannot write: "), std::string::npos) << err;
  }
  // Also shows that new and backup, which did not exist before, were not left behind.
  EXPECT_EQ(files(), before);
  EXPECT_EQ(tool({"check", path("1948B")}), 0) << err;
}

// Here the very first write fails, not one half way. The message must join SQLite's general "disk
// I/O error" with the system's own reason, since the first alone would not tell the user what to
// do.
TEST_F(BackupTest, ACopyThatCannotBeginSaysTheSystemsReason) {
  load_cards(folder, numbered_cards(3));
  const auto before = files();
  {
    const FileSizeLimit full(1024);  // not one page of the copy fits
    EXPECT_EQ(tool({"backup", path("1948B"), path("backup")}), 1);
    EXPECT_NE(err.find("cannot write " + path("backup") + ": disk I/O error: File too large; "),
              std::string::npos)
        << err;
    // The target is missing, so there is nothing to back up first and the error comes from making
    // the new card file.
    EXPECT_EQ(tool({"restore", path("1948B"), path("new")}), 1);
    EXPECT_NE(err.find("cannot write: disk I/O error: File too large; nothing changed"),
              std::string::npos)
        << err;
  }
  EXPECT_EQ(files(), before);
}
