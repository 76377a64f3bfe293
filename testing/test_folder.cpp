/*
 * Makes a uniquely named folder under the system's temporary one and reads and writes whole files
 * in it as raw bytes.
 */
#include "testing/test_folder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

TestFolder::TestFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vurn-test-XXXXXX").string();
  // mkdtemp fills in the X's in place, so the pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a test folder");
  path_ = pattern;
}

TestFolder::~TestFolder() {
  std::error_code ignored;
  // A test may have made the folder read-only, and then its entries could not be removed.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty text.
std::string TestFolder::read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void TestFolder::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path_ / name, std::ios::binary) << bytes;
}

std::map<std::string, std::string> TestFolder::files() const {
  std::map<std::string, std::string> all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
    const std::string name = std::filesystem::relative(entry.path(), path_).string();
    // Asked first, because is_directory follows a link to its target.
    if (entry.is_symlink()) {
      all[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    } else {
      all[name] = entry.is_directory() ? "(folder)" : read(name);
    }
  }
  return all;
}
