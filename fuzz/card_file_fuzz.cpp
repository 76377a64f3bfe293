// A card file made of arbitrary bytes: every operation returns a status, none
// crashes, and the file is never changed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "store/card_files.h"

namespace {

std::filesystem::path folder() {
  static const std::filesystem::path path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vurn-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return path;
}

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path path = folder() / "1948B";
  std::filesystem::remove(folder() / "1948B-journal");
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  {
    SqliteCardFiles files(CardFileOptions{folder(), 0});
    const std::unique_ptr<CardFile> made = files.make();
    CardFile& file = *made;
    const FileStatus opened = file.open_io("1948B");
    if (!opened.is_failure()) {
      CardRecord area;
      area.set(card_layout::card_key, "001 ");
      (void)file.read_key(area);
      for (KeyOfReference key : {KeyOfReference::card_key, KeyOfReference::last_name}) {
        CardRecord start = CardRecord::from_bytes(std::string(100, '\0'));
        if (file.start_after(key, start).is_failure()) continue;
        for (int i = 0; i < 100000; ++i) {
          const FileStatus read = file.read_next(area);
          if (read.is_end_of_file() || read.is_failure()) break;
        }
      }
    }
  }
  // A file that was empty is created as a new card file; any other is left alone.
  if (size > 0 && read_all(path) != bytes) std::abort();
  return 0;
}
