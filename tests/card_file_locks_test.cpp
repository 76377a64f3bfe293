// Every write into a card file and its journal is made under the card file's
// lock, which no look at the file by this process drops on the way.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

#include "store/program_store.h"
#include "testing/lock_watch.h"
#include "testing/test_folder.h"
#include "tools/cardfile_tool.h"

namespace {

int tool(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = cardfile_tool(args, out, err);
  EXPECT_EQ(status, 0) << args[0] << ": " << err.str();
  return status;
}

// A lookup's update, as vurn makes it: the first write of the process into
// the file runs the whole integrity check, through a connection of its own.
void lookup_update(const TestFolder& folder) {
  ProgramCardFiles card_files(CardFileOptions{folder.path(), 1000});
  std::unique_ptr<CardFile> file = card_files.make();
  ASSERT_FALSE(file->open_io("1948B").is_failure());
  for (const char* number : {"036", "001"}) {
    CardRecord area;
    area.set_card_number(number);
    area.set_alpha_suffix(" ");
    ASSERT_FALSE(file->read_key(area).is_failure());
    area.set_inventory("007");
    EXPECT_EQ(file->rewrite(area), FileStatus::ok());
  }
}

struct Write {
  const char* name;
  std::function<void(const TestFolder&)> run;
};

}  // namespace

TEST(CardFileLocks, NoWriteIsMadeWithoutTheLock) {
  const auto card_file = [](const TestFolder& f) { return (f / "1948B").string(); };
  const std::vector<Write> writes{
      {"a lookup's update", lookup_update},
      {"prices",
       [&](const TestFolder& f) {
         tool({"prices", card_file(f), (f / "guide.csv").string()});
       }},
      {"prices --no-backup",
       [&](const TestFolder& f) {
         tool({"prices", "--no-backup", card_file(f), (f / "guide.csv").string()});
       }},
      {"load --replace",
       [&](const TestFolder& f) {
         lookup_update(f);  // else the load would change nothing, and write nothing
         tool({"load", "--replace", card_file(f), SHIPPED_SET});
       }},
      {"restore",
       [&](const TestFolder& f) {
         tool({"backup", card_file(f), (f / "copy").string()});
         lookup_update(f);
         tool({"restore", "--no-backup", (f / "copy").string(), card_file(f)});
       }},
      {"an upgrade", [&](const TestFolder& f) {
         std::filesystem::copy_file(
             std::filesystem::path(SOURCE_DIR) / "tests/fixtures/1948B-version-1", f / "1948B",
             std::filesystem::copy_options::overwrite_existing);
         lookup_update(f);
       }}};
  for (const Write& write : writes) {
    TestFolder folder;
    ASSERT_EQ(tool({"load", card_file(folder), SHIPPED_SET}), 0);
    folder.write("guide.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,1.00,2.00\n");
    const LockWatch watch(folder / "1948B");
    write.run(folder);
    EXPECT_GT(watch.writes(), 0) << write.name;
    EXPECT_EQ(watch.unlocked_writes(), 0) << write.name;
  }
}
