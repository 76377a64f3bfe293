// Every dry run ends as its command would, over every kind of card file.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testing/card_fixtures.h"
#include "testing/raw_sql.h"
#include "testing/test_folder.h"
#include "testing/tool_fixture.h"

namespace {

namespace fs = std::filesystem;

struct DryRunTest : ToolFixture {
  // The card file of three cards, a backup of four cards to restore, two
  // cards to load and a guide that changes a price; then `input` changes
  // what it names.
  void set_up(const std::function<void()>& input) {
    for (const fs::directory_entry& e : fs::directory_iterator(folder.path())) {
      fs::remove_all(e.path());
    }
    load_cards(folder, numbered_cards(3, [](int, CardSpec&) {}));
    load_cards(folder, numbered_cards(4, [](int, CardSpec&) {}), "bk");
    std::string records;
    for (const CardRecord& c : numbered_cards(2, [](int, CardSpec&) {}))
      records += std::string(c.bytes()) + "\n";
    folder.write("cards", records);
    folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,7.77,8.88\n");
    input();
  }
};

// The dry run and the command itself, each over the same files: the same exit
// status; when the command refuses, the same words; and the dry run changes
// no file.
TEST_F(DryRunTest, EndsAsTheCommandWouldOverEveryKindOfCardFile) {
  // The command's exit status over each input: load --replace, restore,
  // prices, load.
  struct Input {
    const char* what;
    std::function<void()> make;
    std::array<int, 4> status;
  };
  const std::vector<Input> inputs = {
      {"a sound card file", [] {}, {0, 0, 0, 1}},
      {"a damaged record",
       [&] {
         run_sql(folder / "1948B",
                 "UPDATE card SET record = CAST(substr(record, 1, 55) || 'XXX' || "
                 "substr(record, 59) AS BLOB) WHERE seq = 2");
       },
       {0, 0, 1, 1}},
      {"a damaged structure",
       [&] {
         run_sql(folder / "1948B",
                 "CREATE TABLE lost(a); INSERT INTO lost VALUES (zeroblob(20000)); "
                 "PRAGMA writable_schema = ON; DELETE FROM sqlite_schema WHERE name = 'lost'");
       },
       {1, 0, 1, 1}},
      {"not a card file", [&] { folder.write("1948B", "not a card file\n"); }, {1, 1, 1, 1}},
      {"a missing card file", [&] { fs::remove(folder / "1948B"); }, {0, 0, 1, 0}},
      {"a file where the backups go",
       [&] { folder.write("1948B.backups", "mine\n"); },
       {1, 1, 1, 1}},
      {"the input the card file holds already",
       [&] {
         ASSERT_EQ(tool({"dump", path("1948B")}), 0) << err;
         folder.write("cards", out);
         ASSERT_EQ(tool({"backup", "--force", path("1948B"), path("bk")}), 0) << err;
         ASSERT_EQ(tool({"prices", "--no-backup", path("1948B"), path("guide.csv")}), 0) << err;
         ASSERT_EQ(tool({"backup", "--force", path("1948B"), path("bk")}), 0) << err;
       },
       {0, 0, 0, 1}},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"load", "--replace", path("1948B"), path("cards")},
      {"restore", path("bk"), path("1948B")},
      {"prices", path("1948B"), path("guide.csv")},
      {"load", path("1948B"), path("cards")},
  };
  for (const Input& input : inputs) {
    for (std::size_t c = 0; c < commands.size(); ++c) {
      const std::vector<std::string>& command = commands[c];
      SCOPED_TRACE(std::string(input.what) + ", " + command[0]);
      std::vector<std::string> dry = command;
      dry.insert(dry.begin() + 1, "--dry-run");
      set_up(input.make);
      const auto before = folder.files();
      const int dry_status = tool(dry);
      const std::string dry_err = err;
      EXPECT_EQ(folder.files(), before);
      set_up(input.make);
      const int status = tool(command);
      EXPECT_EQ(status, input.status[c]) << err;
      EXPECT_EQ(dry_status, status) << dry_err << "\n" << err;
      if (status != 0) {
        EXPECT_EQ(dry_err, err);
      }
    }
  }
}

}  // namespace
