// What a killed command left, and a restore over a damaged card file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "backups/pending_file.h"
#include "store/program_store.h"
#include "testing/backup_fixture.h"
#include "testing/card_fixtures.h"
#include "testing/file_size_limit.h"
#include "testing/journals.h"
#include "testing/test_folder.h"
#include "testing/tool_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace backup_testing;

}  // namespace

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
  // A killed command's automatic backup goes with the next command on the card file.
  fs::create_directory(folder / "1948B.backups");
  for (const std::string& name :
       {"1948B.2026-12-23T21-50-07Z.new-" + gone,
        "1948B.2026-12-23T21-50-07Z.new-" + gone + "-journal",
        "1948B.2026-12-23T21-50-07Z.new-" + running, "mine.new-" + gone}) {
    folder.write("1948B.backups/" + name, "left");
  }
  ASSERT_EQ(tool({"check", path("1948B")}), 0) << err;
  EXPECT_FALSE(fs::exists(folder / "1948B.backups" / ("1948B.2026-12-23T21-50-07Z.new-" + gone)));
  EXPECT_FALSE(fs::exists(folder / "1948B.backups" /
                          ("1948B.2026-12-23T21-50-07Z.new-" + gone + "-journal")));
  EXPECT_TRUE(fs::exists(folder / "1948B.backups" / ("1948B.2026-12-23T21-50-07Z.new-" + running)));
  EXPECT_TRUE(fs::exists(folder / "1948B.backups" / ("mine.new-" + gone)));
  EXPECT_NE(err.find("removed " + path("1948B.backups/1948B.2026-12-23T21-50-07Z.new-" + gone)),
            std::string::npos)
      << err;
  // The backup's leftovers go with the next command that names the backup.
  ASSERT_EQ(tool({"backup", path("1948B"), path("backup")}), 0) << err;
  EXPECT_FALSE(fs::exists(folder / ("backup.new-" + gone)));
  EXPECT_NE(err.find("removed " + path("backup.new-" + gone)), std::string::npos) << err;
  // So do those of a backup into a folder, with the next backup there.
  fs::create_directory(folder / "copies");
  for (const std::string& name :
       {"1948B.2026-12-23T21-50-07Z.new-" + gone, "1948B.2026-12-23T21-50-07Z.new-" + running,
        "other.2026-12-23T21-50-07Z.new-" + gone}) {
    folder.write("copies/" + name, "left");
  }
  ASSERT_EQ(tool({"backup", path("1948B"), path("copies") + "/"}), 0) << err;
  EXPECT_FALSE(fs::exists(folder / "copies" / ("1948B.2026-12-23T21-50-07Z.new-" + gone)));
  EXPECT_NE(err.find("removed " + path("copies") + "/1948B.2026-12-23T21-50-07Z.new-" + gone),
            std::string::npos)
      << err;
  EXPECT_TRUE(fs::exists(folder / "copies" / ("1948B.2026-12-23T21-50-07Z.new-" + running)));
  EXPECT_TRUE(fs::exists(folder / "copies" / ("other.2026-12-23T21-50-07Z.new-" + gone)));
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
         run_sql(t.folder / "1948B",
                 "UPDATE card SET record = substr(record, 1, 60) WHERE seq = 2");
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
  // A card file that is a link to a damaged file: the file it leads to is
  // kept aside beside it and replaced; the link stays and leads to the
  // restored cards.
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    if (entry.path().filename() != "backup") fs::remove_all(entry.path());
  }
  fs::create_directory(folder / "sub");
  folder.write("sub/real", sound.substr(0, 6000));
  fs::create_symlink("sub/real", folder / "1948B");
  ASSERT_EQ(tool({"restore", path("backup"), path("1948B")}), 0) << err;
  EXPECT_TRUE(fs::is_symlink(folder / "1948B"));
  EXPECT_TRUE(dump_cards(folder, "sub/real") == cards);
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(folder / "sub")) {
    beside.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(beside.size(), 2U) << out;
  const std::string aside = beside[0] == "real" ? beside[1] : beside[0];
  EXPECT_TRUE(aside.starts_with("real.damaged-")) << aside;
  EXPECT_EQ(folder.read("sub/" + aside), sound.substr(0, 6000));
  EXPECT_NE(out.find("the damaged card file is kept as " +
                     (fs::canonical(folder / "sub") / aside).string() + "\n"),
            std::string::npos)
      << out;
  // A link to what is no card file at all is kept aside itself, with --force:
  // what it leads to is never replaced through it.
  fs::remove(folder / "1948B");
  folder.write("sub/letter", "a letter\n");
  fs::create_symlink("sub/letter", folder / "1948B");
  ASSERT_EQ(tool({"restore", "--force", path("backup"), path("1948B")}), 0) << err;
  EXPECT_EQ(folder.read("sub/letter"), "a letter\n");
  EXPECT_FALSE(fs::is_symlink(folder / "1948B"));
  EXPECT_TRUE(dump_cards(folder) == cards);
  fs::remove_all(folder / "sub");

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

// A program that has the card file open when a restore keeps it aside (it
// was not sound) writes nothing into the file kept aside, and says that the
// file was changed under it, not that the user may not write it.
TEST_F(BackupTest, AProgramWhoseCardFileIsKeptAsideWritesNothingThere) {
  const std::vector<CardRecord> cards = numbered_cards(5);
  load_cards(folder, cards);
  ASSERT_EQ(tool({"backup", path("1948B"), path("backup")}), 0) << err;
  run_sql(folder / "1948B", "UPDATE card SET record = substr(record, 1, 60) WHERE seq = 2");
  ProgramCardFiles card_files(CardFileOptions{folder.path(), 200});
  const std::unique_ptr<CardFile> running = card_files.make();  // vurn, at the lookup's prompt
  ASSERT_EQ(running->open_io("1948B"), FileStatus::ok());
  CardRecord area = cards[0];
  ASSERT_EQ(running->read_key(area), FileStatus::ok());
  ASSERT_EQ(tool({"restore", path("backup"), path("1948B")}), 0) << err;
  const std::string kept = "the damaged card file is kept as ";
  const std::size_t at = out.find(kept);
  ASSERT_NE(at, std::string::npos) << out;
  const std::string aside = out.substr(at + kept.size(), out.find('\n', at) - at - kept.size());
  const std::string damaged = folder.read(fs::path(aside).filename().string());
  area.set_inventory("009");
  EXPECT_EQ(running->rewrite(area), FileStatus::other_failure());
  running->close();
  EXPECT_TRUE(folder.read(fs::path(aside).filename().string()) == damaged);
  EXPECT_TRUE(dump_cards(folder) == cards);
}

// A journal left beside a card file that is gone (a program killed in an
// update, then the file removed) holds the first page of any fresh load of
// the same set: it is never played into the next file made at that name.
TEST_F(BackupTest, AJournalLeftBesideARemovedCardFileIsNeverPlayedIntoTheNext) {
  ASSERT_EQ(tool({"load", path("1948B"), SHIPPED_SET}), 0) << err;
  const std::string old_file = folder.read("1948B");
  const auto pages = static_cast<std::uint32_t>(old_file.size() / 4096);
  std::vector<std::pair<std::uint32_t, std::string>> records;
  for (std::uint32_t page = 1; page <= pages; ++page) {
    records.emplace_back(page, page_of(old_file, page));
  }
  const std::string journal = hand_made_journal(records, pages, 4096);
  std::string guide = folder.read(SHIPPED_SET);
  const std::size_t first = guide.find("\n1,,Bob,Elliott,,,45.00,60.00");
  ASSERT_NE(first, std::string::npos);
  guide.replace(first, 29, "\n1,,Bob,Elliott,,,99.00,99.00");
  folder.write("new.csv", guide);
  ASSERT_EQ(tool({"backup", path("1948B"), path("copy")}), 0) << err;

  // A load into the missing file, and a restore to it: the journal is moved
  // aside first, and said so.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"load", path("1948B"), path("new.csv")},
        std::vector<std::string>{"restore", path("copy"), path("1948B")}}) {
    fs::remove(folder / "1948B");
    folder.write("1948B-journal", journal);
    ASSERT_EQ(tool(command), 0) << err;
    EXPECT_FALSE(fs::exists(folder / "1948B-journal")) << command[0];
    EXPECT_NE(
        err.find(": moved " + path("1948B-journal") + " aside as " + path("1948B-journal.left-")),
        std::string::npos)
        << err;
    EXPECT_NE(err.find(": no file " + path("1948B") + " is there, so it is no card file's\n"),
              std::string::npos)
        << err;
    ASSERT_EQ(tool({"check", path("1948B")}), 0) << err;
    EXPECT_EQ(std::string(dump_cards(folder)[0].buy_price()),
              command[0] == "load" ? "009900" : "004500");
  }

  // The journal put back beside the new file after it was made, as it was
  // last written: it is no evidence that it is the new file's.
  fs::remove(folder / "1948B");
  ASSERT_EQ(tool({"load", path("1948B"), path("new.csv")}), 0) << err;
  folder.write("1948B-journal", journal);
  const std::string journal_path = path("1948B-journal");
  const std::array<timespec, 2> before{timespec{1000000000, 0}, timespec{1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, journal_path.c_str(), before.data(), 0), 0);
  const std::string loaded = folder.read("1948B");
  EXPECT_EQ(tool({"check", path("1948B")}), 1);
  EXPECT_NE(err.find("1948B-journal does not belong to the card file (it was last written before "
                     "the card file was made, by another file of that name)"),
            std::string::npos)
      << err;
  EXPECT_EQ(folder.read("1948B"), loaded);
  EXPECT_EQ(folder.read("1948B-journal"), journal);
}

// No new file takes a name beside which a journal or a log lies.
TEST(PendingFiles, AreNotPutInPlaceBesideAJournalOrALog) {
  for (const char* companion : {"-journal", "-wal", "-shm"}) {
    TestFolder folder;
    PendingFile pending;
    std::string error;
    ASSERT_TRUE(pending.create(folder / "copy", error)) << error;
    folder.write(std::string("copy") + companion, "left");
    EXPECT_FALSE(pending.put_in_place(false, error));
    EXPECT_EQ(error, (folder / "copy").string() + companion +
                         " is beside it, left by another file; move it out of the folder");
    EXPECT_FALSE(fs::exists(folder / "copy"));
  }
}
