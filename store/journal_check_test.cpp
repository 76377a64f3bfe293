// A journal beside a card file is rolled back into it only when it is the
// card file's own. The journals here are made by hand, each record with a
// right checksum, so that SQLite would play every one of them back: a test
// that they are refused shows the guard, and one that they are rolled back
// shows that the guard lets the card file's own journals through.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "store/batch_store.h"
#include "testing/card_fixtures.h"
#include "testing/journals.h"
#include "testing/raw_sql.h"
#include "testing/test_folder.h"

namespace {

constexpr std::uint32_t kPage = 4096;

std::uint32_t pages_in(const std::string& file) {
  return static_cast<std::uint32_t>(file.size() / kPage);
}

// The first page after page 1 in which two versions of a file differ.
std::uint32_t changed_page(const std::string& a, const std::string& b) {
  for (std::uint32_t p = 2; p <= pages_in(a); ++p) {
    if (page_of(a, p) != page_of(b, p)) return p;
  }
  return 0;
}

struct JournalGuard : ::testing::Test {
  TestFolder folder;
  std::string older;    // the card file before one update
  std::string current;  // after it
  std::uint32_t changed = 0;

  void SetUp() override {
    load_cards(folder, {make_card({.number = "001"}), make_card({.number = "002"}),
                        make_card({.number = "003"})});
    older = folder.read("1948B");
    update();
    current = folder.read("1948B");
    changed = changed_page(older, current);
    ASSERT_NE(changed, 0U);
  }

  void update() const {
    run_sql(folder / "1948B",
            "UPDATE card SET record = CAST(substr(record, 1, 55) || '777' || substr(record, 59) AS "
            "BLOB) WHERE seq = 2");
  }

  // The journal that the update would have left had it been killed in its
  // commit: the pages as they were.
  std::string journal_of_the_update(const std::string& super = {}) const {
    std::vector<std::pair<std::uint32_t, std::string>> pages{{1, page_of(older, 1)}};
    for (std::uint32_t p = 2; p <= pages_in(older); ++p) {
      if (page_of(older, p) != page_of(current, p)) pages.emplace_back(p, page_of(older, p));
    }
    return hand_made_journal(pages, pages_in(older), kPage, super);
  }

  FileStatus open(std::string* refusal = nullptr) const {
    BatchStore store;
    const FileStatus s = store.open(folder / "1948B", StoreMode::read_only);
    if (refusal != nullptr) *refusal = store.refusal();
    return s;
  }
};

TEST_F(JournalGuard, TheCardFilesOwnJournalIsRolledBack) {
  // The commit had written page 1, whose change counter is one ahead of the
  // journal's copy: the whole file goes back to what it was.
  folder.write("1948B-journal", journal_of_the_update());
  EXPECT_EQ(open(), FileStatus::ok());
  EXPECT_TRUE(folder.read("1948B") == older);
  EXPECT_FALSE(std::filesystem::exists(folder / "1948B-journal"));

  // The transaction had not written page 1: its copy in the journal is the
  // file's, byte for byte, and the other page goes back.
  folder.write("1948B", current);
  folder.write("1948B-journal",
               hand_made_journal({{1, page_of(current, 1)}, {changed, page_of(older, changed)}},
                                 pages_in(current), kPage));
  EXPECT_EQ(open(), FileStatus::ok());
  EXPECT_TRUE(page_of(folder.read("1948B"), changed) == page_of(older, changed));
  EXPECT_TRUE(page_of(folder.read("1948B"), 1) == page_of(current, 1));

  // A journal whose first byte is zero is not rolled back at all.
  folder.write("1948B", current);
  std::string zeroed = journal_of_the_update();
  zeroed[0] = '\0';
  folder.write("1948B-journal", zeroed);
  EXPECT_EQ(open(), FileStatus::ok());
  EXPECT_TRUE(folder.read("1948B") == current);
}

TEST_F(JournalGuard, AJournalThatIsNotTheCardFilesIsRefusedAndBothFilesStay) {
  struct Case {
    const char* name;
    std::function<void(const JournalGuard&)> make;
    const char* why;
  };
  const Case kCases[] = {
      {"a journal of a copy two updates behind",
       [](const JournalGuard& t) {
         t.update();
         t.folder.write("1948B-journal", t.journal_of_the_update());
       },
       "another copy of the card file"},
      {"a copy of page 1 with the file's counter but other bytes",
       [](const JournalGuard& t) {
         std::string page = page_of(t.current, 1);
         page[3000] = static_cast<char>(page[3000] ^ 0x20);
         t.folder.write("1948B-journal",
                        hand_made_journal({{1, page}}, pages_in(t.current), kPage));
       },
       "first page is not the card file's"},
      {"a journal that names a super-journal",
       [](const JournalGuard& t) {
         t.folder.write("1948B-journal",
                        t.journal_of_the_update((t.folder / "victim.txt").string()));
       },
       "super-journal"},
      {"pages of another size",
       [](const JournalGuard& t) {
         t.folder.write("1948B-journal",
                        hand_made_journal({{1, page_of(t.older, 1)}}, pages_in(t.older), 1024));
       },
       "pages are of 1024 bytes"},
      {"no page 1, and a size that would cut the file short",
       [](const JournalGuard& t) {
         t.folder.write("1948B-journal", hand_made_journal({}, 1, kPage));
       },
       "holds no copy of the card file's first page"},
      {"a database given the journal's name",
       [](const JournalGuard& t) { t.folder.write("1948B-journal", t.older); },
       "a database, not a journal"},
      {"a write-ahead log beside the card file",
       [](const JournalGuard& t) { t.folder.write("1948B-wal", std::string(32, 'w')); },
       "write-ahead log"},
      {"a journal that is a pipe",
       [](const JournalGuard& t) {
         ASSERT_EQ(mkfifo((t.folder / "1948B-journal").c_str(), 0600), 0);
       },
       "not a regular file"},
  };
  for (const Case& c : kCases) {
    folder.write("1948B", current);
    for (const char* companion : {"1948B-journal", "1948B-wal"}) {
      std::filesystem::remove(folder / companion);
    }
    folder.write("victim.txt", "somebody's file\n");
    c.make(*this);
    const std::string file = folder.read("1948B");
    const bool pipe = c.why == std::string("not a regular file");
    const std::string journal = pipe || !std::filesystem::exists(folder / "1948B-journal")
                                    ? ""
                                    : folder.read("1948B-journal");
    std::string refusal;
    EXPECT_EQ(open(&refusal), FileStatus::not_a_card_file()) << c.name;
    EXPECT_NE(refusal.find("does not belong to the card file"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(c.why), std::string::npos) << c.name << ": " << refusal;
    EXPECT_TRUE(folder.read("1948B") == file) << c.name;
    if (!journal.empty()) {
      EXPECT_TRUE(folder.read("1948B-journal") == journal) << c.name;
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "victim.txt")) << c.name;
  }
}

// SQLite keeps the journal beside the file that a link resolves to; so does
// the guard.
TEST_F(JournalGuard, TheGuardLooksBesideTheFileALinkResolvesTo) {
  std::filesystem::create_directory(folder / "real");
  std::filesystem::rename(folder / "1948B", folder / "real" / "cards.db");
  std::filesystem::create_symlink(folder / "real" / "cards.db", folder / "1948B");
  const std::string real_journal = (folder / "real" / "cards.db-journal").string();

  ASSERT_EQ(mkfifo(real_journal.c_str(), 0600), 0);
  std::string refusal;
  EXPECT_EQ(open(&refusal), FileStatus::not_a_card_file());
  EXPECT_NE(refusal.find(real_journal + " does not belong"), std::string::npos) << refusal;
  std::filesystem::remove(real_journal);

  update();  // the journal below is two updates behind now
  folder.write("real/cards.db-journal", journal_of_the_update());
  const std::string file = folder.read("real/cards.db");
  EXPECT_EQ(open(&refusal), FileStatus::not_a_card_file());
  EXPECT_NE(refusal.find(real_journal + " does not belong"), std::string::npos) << refusal;
  EXPECT_TRUE(folder.read("real/cards.db") == file);

  // The card file's own journal is rolled back there.
  folder.write("real/cards.db", current);
  EXPECT_EQ(open(), FileStatus::ok());
  EXPECT_TRUE(folder.read("real/cards.db") == older);
}

}  // namespace
