#pragma once

// What the tests of backup and restore through the tool share: the files of
// the folder, the backup that a command says it kept, and cards to load.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/card_fixtures.h"
#include "testing/tool_fixture.h"

namespace backup_testing {

inline const std::filesystem::path kFixtures =
    std::filesystem::path(SOURCE_DIR) / "tests" / "fixtures";

struct BackupTest : ToolFixture {
  std::map<std::string, std::string> files() const { return folder.files(); }

  // The backup that the last command says it kept, by the command it gives
  // to put it back; "" when it kept none.
  std::string kept_backup() const {
    const std::string put_back = "; to put it back: vurn-cardfile restore ";
    const std::size_t at = out.find(put_back);
    if (!out.starts_with("kept the card file as it was in ") || at == std::string::npos) return "";
    std::string restore = out.substr(at + put_back.size(), out.find('\n') - at - put_back.size());
    if (restore.starts_with("-- ")) restore.erase(0, 3);
    return restore.substr(0, restore.find(' '));
  }
};

inline std::vector<CardRecord> numbered_cards(int count) {
  return ::numbered_cards(count, [](int n, CardSpec& card) {
    card.inventory = std::to_string(1000 + n % 7).substr(1);
  });
}

// Sets the inventory of every card in SQL, as another program would.
inline constexpr const char* kEveryInventory999 =
    "UPDATE card SET record = CAST(substr(record, 1, 55) || '999' || substr(record, 59) AS BLOB)";

}  // namespace backup_testing
