#include "app/printer_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "testing/card_fixtures.h"
#include "testing/test_folder.h"

namespace {

// Runs the check in the folder, as vurn runs in the folder of its card file.
struct InFolder {
  explicit InFolder(const std::filesystem::path& folder)
      : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(before_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path before_;
};

}  // namespace

// A report appended to a card file, to a file SQLite keeps beside it or to
// one of its backups would damage it; a file that cannot be appended to
// would end the run at the first report. Each is said before the menu.
TEST(PrinterFile, WhatCannotBeThePrinterIsSaidWithItsReason) {
  TestFolder folder;
  load_cards(folder, {make_card({.number = "001"})});
  std::filesystem::create_directories(folder / "1948B.backups");
  std::filesystem::copy_file(folder / "1948B", folder / "other.db");
  std::filesystem::create_hard_link(folder / "1948B", folder / "linked");
  std::filesystem::create_symlink("1948B", folder / "symlinked");
  std::filesystem::create_directories(folder / "LPT1.PRN.d");
  folder.write("old.prn", "printed before\r");
  folder.write("1948B.backups/notes.txt", "a note");
  ASSERT_EQ(mkfifo((folder / "spooler").c_str(), 0600), 0);
  const InFolder in(folder.path());
  const struct {
    const char* path;
    const char* problem;
  } cases[] = {
      {"LPT1.PRN", ""},
      {"old.prn", ""},
      {"spooler", ""},  // its reader may start later
      {"./LPT1.PRN", ""},
      {"1948B", "it is the card file 1948B"},
      {"./1948B", "it is the card file 1948B"},
      {"linked", "it is the card file 1948B"},
      {"symlinked", "it is the card file 1948B"},
      {"1948B-journal", "SQLite would take it for a file of the card file 1948B"},
      {"./1948B-wal", "SQLite would take it for a file of the card file 1948B"},
      {"1948B-shm", "SQLite would take it for a file of the card file 1948B"},
      {"1948B.backups/notes.txt", "it is in the folder of the card file's backups, 1948B.backups"},
      {"1948B.backups/new", "it is in the folder of the card file's backups, 1948B.backups"},
      {"other.db", "it is an SQLite database"},
      {"nosuch/LPT1.PRN", "its folder nosuch does not exist"},
      {"old.prn/LPT1.PRN", "its folder old.prn does not exist"},
      {"LPT1.PRN.d", "it cannot be opened for appending: Is a directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(printer_file_problem(c.path), c.problem) << c.path;
  EXPECT_FALSE(std::filesystem::exists("LPT1.PRN"));  // looking makes no file
}
