/*
 * Checks the automatic backups of a card file from the outside: how their names are built and read
 * back, how one is made and kept, and which older ones go. Earlier backups are staged by writing
 * files under names that backup_name gives; the code under test then runs on that folder, and the
 * result is read back as a listing, as file contents or as dumped cards. The tests share no state:
 * one that touches files builds its own TestFolder and loads a card file into it before asking for
 * a backup.
 */
#include "backups/auto_backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "testing/card_fixtures.h"
#include "testing/file_size_limit.h"
#include "testing/test_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::time_t kChristmasEve2026 = 1798062607;  // 2026-12-23 21:50:07 UTC

std::vector<CardRecord> three_cards() {
  return {make_card({.number = "001", .inventory = "002"}), make_card({.number = "002"}),
          make_card({.number = "003", .required = "004"})};
}

// The names of the files in a folder.
std::set<std::string> names_in(const fs::path& folder) {
  // A set, because a directory is walked in no specified order. Nothing is filtered by type, so
  // links and folders are listed too, which the test of what must stay relies on.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

}  // namespace

TEST(BackupNames, SortByTimeAndOnlyABackupsExactNameIsOne) {
  EXPECT_EQ(backup_name("1948B", kChristmasEve2026, 1), "1948B.2026-12-23T21-50-07Z");
  EXPECT_EQ(backup_name("1948B", kChristmasEve2026, 2), "1948B.2026-12-23T21-50-07Z-2");
  EXPECT_EQ(backup_name("my cards", 0, 1), "my cards.1970-01-01T00-00-00Z");

  // Later backups sort later, by the second and then by their place in it.
  const std::vector<std::string> in_time_order = {
      backup_name("1948B", kChristmasEve2026 - 86400, 1),
      backup_name("1948B", kChristmasEve2026, 1),
      backup_name("1948B", kChristmasEve2026, 2),
      backup_name("1948B", kChristmasEve2026, 10),
      backup_name("1948B", kChristmasEve2026 + 1, 1),
      backup_name("1948B", kChristmasEve2026 + 366 * 86400, 1),
  };
  // Strictly less between neighbours is enough for the whole list, since the order is transitive,
  // and two names read as the same stamp would fail. The second decides first; numbers 2 and 10
  // share it, so there 2 < 10 decides.
  for (std::size_t i = 1; i < in_time_order.size(); ++i) {
    EXPECT_LT(backup_stamp("1948B", in_time_order[i - 1]), backup_stamp("1948B", in_time_order[i]))
        << in_time_order[i];
  }

  // Each place in a second has one spelling: the first backup bears no number, so "-1" is refused,
  // and "-02" is refused beside "-2". Otherwise two files could claim the same place.
  struct Case {
    const char* name;
    int nth;  // 0: not a backup of 1948B
  } cases[] = {
      {"1948B.2026-12-23T21-50-07Z", 1},
      {"1948B.2026-12-23T21-50-07Z-2", 2},
      {"1948B.2026-12-23T21-50-07Z-1000", 1000},
      {"1948B.2026-12-23T21-50-07Z-1", 0},
      {"1948B.2026-12-23T21-50-07Z-02", 0},
      {"1948B.2026-12-23T21-50-07Z-", 0},
      {"1948B.2026-12-23T21-50-07Z-2x", 0},
      {"1948B.2026-12-23T21-50-07Z.new-4242", 0},
      {"1948B.2026-12-23T21-50-07Z.keep", 0},
      {"1948B.2026-12-23T21:50:07Z", 0},
      {"1948B.2026-12-23T21-50-07", 0},
      {"1948B.2026-12-23 21-50-07Z", 0},
      {"1948B-2026-12-23T21-50-07Z", 0},
      {"1948C.2026-12-23T21-50-07Z", 0},
      {"x1948B.2026-12-23T21-50-07Z", 0},
      {"1948B.backup", 0},
      {"1948B", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(backup_stamp("1948B", c.name).nth, c.nth) << c.name;
}

TEST(AutomaticBackup, KeepsTheCardFileInItsFolderAndTheNewestTenButNoFileOfTheUsers) {
  TestFolder folder;
  load_cards(folder, three_cards());
  const fs::path backups = folder / "1948B.backups";

  AutomaticBackup first;
  ASSERT_EQ(keep_automatic_backup(folder / "1948B", {}, first), FileStatus::ok()) << first.failure;
  EXPECT_EQ(first.made.parent_path(), backups);
  EXPECT_EQ(backup_stamp("1948B", first.made.filename().string()).nth, 1);
  EXPECT_EQ(dump_cards(folder, "1948B.backups/" + first.made.filename().string()), three_cards());
  EXPECT_EQ(first.copy.check.cards, 3u);
  EXPECT_EQ(names_in(backups), std::set<std::string>{first.made.filename().string()});

  // Twelve older automatic backups, and what the user keeps beside them: files
  // of other names, a text and a damaged card file named as backups, and ten
  // card files named as backups of a time to come, which would otherwise be
  // the newest ten.
  const std::string card_file = folder.read("1948B");
  // The first backup goes so that the count starts from known names; left there, it would take one
  // of the ten places and push out one more of the older ones.
  fs::remove(first.made);
  std::vector<std::string> older;
  // The index runs from new to old: older[0] is one day before the base time, older[11] twelve
  // days before it.
  for (int day = 1; day <= 12; ++day) {
    older.push_back(backup_name("1948B", kChristmasEve2026 - day * 86400, 1));
    folder.write("1948B.backups/" + older.back(), card_file);
  }
  const std::string oldest = backup_name("1948B", 0, 1);
  // The names for seconds 2 and 3 after the start of 1970 are exact backup names and earlier than
  // those in `older`, so they would be the first to go if their content did not rule them out.
  std::vector<std::string> users = {"1948B.mine",
                                    "notes.txt",
                                    oldest + ".keep",
                                    backup_name("1948C", 0, 1),
                                    backup_name("1948B", 2, 1),
                                    backup_name("1948B", 3, 1)};
  for (const std::string& name : users) folder.write("1948B.backups/" + name, "the user's");
  // This must come before the next loop appends to `users`, while back() is still the name for
  // second 3. Its text gives way to a card file short of its last 100 bytes, so the beginning is
  // intact and the damage lies further on.
  folder.write("1948B.backups/" + users.back(), card_file.substr(0, card_file.size() - 100));
  for (int year = 1; year <= 10; ++year) {
    users.push_back(backup_name("1948B", std::time(nullptr) + year * 366 * 86400, 1));
    folder.write("1948B.backups/" + users.back(), card_file);
  }
  // A relative target is resolved from the link's own folder, so this leads to the notes.txt
  // beside it. The link and the folder below take seconds 0 and 1, the earliest of all.
  fs::create_symlink("notes.txt", backups / oldest);
  fs::create_directory(backups / backup_name("1948B", 1, 1));

  // The oldest is spared, as the backup that a restore reads is.
  AutomaticBackup next;
  ASSERT_EQ(keep_automatic_backup(folder / "1948B", backups / older.back(), next), FileStatus::ok())
      << next.failure;
  // The new backup and older[0] to older[8] make ten. Of the three left, older[11] is spared and
  // stays as an eleventh, so older[9] and older[10] go.
  std::set<std::string> expected(older.begin(), older.begin() + 9);  // the nine newest
  expected.insert(older.back());
  expected.insert(next.made.filename().string());
  expected.insert(users.begin(), users.end());
  expected.insert(oldest);
  expected.insert(backup_name("1948B", 1, 1));
  EXPECT_EQ(names_in(backups), expected);
  // The order of `removed` is pinned as well: the newer of the two comes first.
  ASSERT_EQ(next.removed.size(), 2u);
  EXPECT_EQ(next.removed[0].filename(), older[9]);
  EXPECT_EQ(next.removed[1].filename(), older[10]);
  EXPECT_EQ(folder.read("1948B.backups/" + users[0]), "the user's");
  EXPECT_EQ(folder.read("1948B.backups/" + users[4]), "the user's");
}

TEST(AutomaticBackup, NeverGoesOverAFileOfThatName) {
  TestFolder folder;
  load_cards(folder, three_cards());
  fs::create_directory(folder / "backups");
  // The first two names of this second and the next few are taken, and the
  // fourth: a backup comes after the last of its second, so that it sorts last.
  std::set<std::string> taken;
  const std::time_t now = std::time(nullptr);
  // Six seconds are covered because the clock may move on between reading it here and naming the
  // backup; whichever of them is used, the same numbers are taken.
  for (std::time_t second = now; second <= now + 5; ++second) {
    // Number 3 is left free on purpose: filling the gap would give 3, following the last gives 4 +
    // 1 = 5.
    for (int nth : {1, 2, 4}) {
      taken.insert(backup_name("1948B", second, nth));
      folder.write("backups/" + backup_name("1948B", second, nth), "mine");
    }
  }
  CopyReport report;
  fs::path made;
  ASSERT_EQ(backup_into_folder(folder / "1948B", folder / "backups", report, made),
            FileStatus::ok())
      << report.failure;
  EXPECT_EQ(taken.count(made.filename().string()), 0u) << made;
  EXPECT_EQ(backup_stamp("1948B", made.filename().string()).nth, 5) << made;
  for (const std::string& name : taken) EXPECT_EQ(folder.read("backups/" + name), "mine");
  EXPECT_EQ(dump_cards(folder, "backups/" + made.filename().string()), three_cards());
}

TEST(AutomaticBackup, ThatCannotBeMadeSaysWhyAndLeavesEveryFileAsItWas) {
  TestFolder folder;
  load_cards(folder, three_cards());
  load_cards(folder, three_cards(), "damaged");
  // Characters 56 to 58 of one record are exchanged for three others, so its length stays the
  // same. The file can still be copied, and it is the check of the copy that must refuse it.
  run_sql(
      folder / "damaged",
      "UPDATE card SET record = CAST(substr(record, 1, 55) || 'ab1' || substr(record, 59) AS BLOB) "
      "WHERE seq = 2");
  load_cards(folder, three_cards(), "in-a-file");
  folder.write("in-a-file.backups", "not a folder");
  load_cards(folder, three_cards(), "read-only");
  fs::create_directory(folder / "read-only.backups");
  ::chmod((folder / "read-only.backups").c_str(), 0555);

  struct Case {
    const char* card_file;
    AutomaticBackup::Stage stage;
    const char* says;  // in the failure, or "" for the check's problems
    rlim_t file_size_limit = RLIM_INFINITY;
  };
  std::vector<Case> cases = {
      {"in-a-file", AutomaticBackup::Stage::folder, "in-a-file.backups is not a folder"},
      {"damaged", AutomaticBackup::Stage::copy, ""},
      {"1948B", AutomaticBackup::Stage::copy, "File too large", 1024},  // a full disk
  };
  // Root writes into a folder whatever its permissions say.
  if (geteuid() != 0) {
    // Mode 0555 lets the folder be read and entered but takes no new file, so the failure comes at
    // the copy and not at the folder.
    cases.push_back({"read-only", AutomaticBackup::Stage::copy, "Permission denied"});
  }
  // Taken once every fixture is in place, so that each case is compared with the same state and a
  // leftover of one case would also show in the next.
  const auto before = folder.files();
  for (const Case& c : cases) {
    AutomaticBackup backup;
    FileStatus status = FileStatus::ok();
    {
      // The limit lives only in this block, so that it covers the backup and not the checks after
      // it; `status` is declared outside to outlast it.
      const FileSizeLimit limit(c.file_size_limit);
      status = keep_automatic_backup(folder / c.card_file, {}, backup);
    }
    EXPECT_TRUE(status.is_failure()) << c.card_file;
    EXPECT_EQ(backup.stage, c.stage) << c.card_file;
    EXPECT_TRUE(backup.made.empty()) << c.card_file;
    // The reason lies in `failure` for the folder stage and in `copy.failure` for the copy stage;
    // joined, one search serves both.
    const std::string failure = backup.failure + backup.copy.failure;
    EXPECT_NE(failure.find(c.says), std::string::npos) << c.card_file << ": " << failure;
    // An empty `says` is found in any string, so the search above proves nothing for this case and
    // the check's own result is looked at instead.
    if (std::string(c.says).empty()) {
      EXPECT_EQ(backup.copy.stage, CopyReport::Stage::check);
      EXPECT_FALSE(backup.copy.check.sound());
    }
    // `backup` is still alive here, so the folder must be as before already when the call returns,
    // without waiting for the destructor.
    EXPECT_EQ(folder.files(), before) << c.card_file;
  }
}

// Within one second the backups go by their number, -10 after -9, never by
// how their names sort as text (where -10 comes before -2).
TEST(AutomaticBackup, RemovesTheOldestByTheirNumberWithinASecond) {
  struct Case {
    std::vector<std::pair<std::time_t, int>> backups;  // second and number of each
    std::set<std::string> removed;
  };
  const std::time_t t = kChristmasEve2026;
  const auto name = [](std::time_t second, int nth) { return backup_name("1948B", second, nth); };
  std::vector<std::pair<std::time_t, int>> twelve;
  for (int nth = 1; nth <= 12; ++nth) twelve.emplace_back(t, nth);
  std::vector<std::pair<std::time_t, int>> eleven_and_one = {{t + 1, 1}};
  for (int nth = 1; nth <= 11; ++nth) eleven_and_one.emplace_back(t, nth);
  std::vector<std::pair<std::time_t, int>> hundred_and_two;
  for (int nth = 1; nth <= 102; ++nth) hundred_and_two.emplace_back(t, nth);
  std::set<std::string> all_but_ten_newest;
  for (int nth = 1; nth <= 92; ++nth) all_but_ten_newest.insert(name(t, nth));
  // Of twelve in one second, 1 and 2 go; sorted as text, 10 would go in place of 2. In the second
  // case the backup of t + 1 is the newest although its number is 1, so the second must weigh more
  // than the number. In the third, 102 - 10 = 92 go and 93 to 102 stay, across the step from two
  // digits to three.
  const Case cases[] = {
      {twelve, {name(t, 1), name(t, 2)}},
      {eleven_and_one, {name(t, 1), name(t, 2)}},
      {hundred_and_two, all_but_ten_newest},
  };
  for (const Case& c : cases) {
    TestFolder folder;
    load_cards(folder, three_cards());
    const std::string card_file = folder.read("1948B");
    fs::create_directory(folder / "1948B.backups");
    for (const auto& [second, nth] : c.backups) {
      // Every file holds a whole card file, as one that does not open as such would neither count
      // nor be removed.
      folder.write("1948B.backups/" + name(second, nth), card_file);
    }
    std::vector<fs::path> removed;
    std::string failure;
    // Called by itself, with no new backup and none spared, so exactly ten files must be left.
    ASSERT_TRUE(remove_older_backups(folder / "1948B", 10, {}, removed, failure)) << failure;
    std::set<std::string> removed_names;
    for (const fs::path& p : removed) removed_names.insert(p.filename().string());
    EXPECT_EQ(removed_names, c.removed) << c.backups.size() << " backups";
    EXPECT_EQ(names_in(folder / "1948B.backups").size(), 10u);
  }
}
