// Every program on card files that are damaged or not card files at all: a
// clear "FILE ERROR", a return to the menu, and the file left as it was.
#include <gtest/gtest.h>

#include <random>

#include "card_fixtures.h"
#include "shell/fake_screen.h"
#include "shell/registry.h"
#include "test_folder.h"

namespace {

using Damage = void (*)(const TestFolder&);

struct BadFile {
  const char* name;
  Damage make;
};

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
       run_sql(f / "1948B",
               "PRAGMA ignore_check_constraints = ON;"
               "UPDATE card SET record = substr(record, 1, 60) WHERE seq = 2");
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
};

}  // namespace

TEST(BadCardFiles, EveryProgramSaysFileErrorAndChangesNothing) {
  for (const BadFile& bad : kBadFiles) {
    TestFolder folder;
    load_cards(folder, {make_card({.number = "001"}), make_card({.number = "002"}),
                        make_card({.number = "003"})});
    bad.make(folder);
    const bool is_folder = std::filesystem::is_directory(folder / "1948B");
    const std::string before = is_folder ? "" : folder.read("1948B");
    for (const char* program : {"AA", "AB", "AC", "AD", "AE", "AF"}) {
      FakeScreen screen;
      screen.type("002\n\n\n");
      MemoryPrinters printers;
      Devices devices{screen, CardFileOptions{folder.path(), 100}, printers};
      const std::unique_ptr<Program> p = program_registry(devices)(program);
      const Next next = p->run({"01"});
      EXPECT_EQ(next.program_name, "A") << bad.name << " in " << program;
      bool said = false;
      for (const std::string& e : screen.events())
        said = said || e.starts_with("text 21,40 FILE ERROR ");
      EXPECT_TRUE(said) << bad.name << " in " << program;
      if (!is_folder) {
        EXPECT_EQ(folder.read("1948B"), before) << bad.name << " in " << program;
      }
      // Nothing after the damage is printed: at most the heading and card 001.
      EXPECT_EQ(printers.printed.find("  2 "), std::string::npos) << bad.name << " in " << program;
    }
  }
}
