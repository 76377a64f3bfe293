#pragma once

// The input of the card-file fuzzers: the bytes of a card file, and after the
// mark below, if it is there, the bytes of the journal that lies beside it.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace fuzz {

inline constexpr std::string_view kJournalMark = "\n--1948B-journal--\n";

struct CardFileInput {
  std::string file;
  std::string journal;
  bool has_journal = false;
};

inline CardFileInput split_input(const char* data, std::size_t size) {
  const std::string_view all(data, size);
  const std::size_t mark = all.find(kJournalMark);
  if (mark == std::string_view::npos) return {std::string(all), {}, false};
  return {std::string(all.substr(0, mark)), std::string(all.substr(mark + kJournalMark.size())),
          true};
}

// A folder of this process's own, made once and reused by every input.
inline const std::filesystem::path& folder() {
  static const std::filesystem::path path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vurn-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return path;
}

inline std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes the card file 1948B, and its journal when the input has one; any
// journal of an earlier input goes.
inline std::filesystem::path write_card_file(const CardFileInput& input) {
  const std::filesystem::path path = folder() / "1948B";
  const std::filesystem::path journal = folder() / "1948B-journal";
  std::filesystem::remove(journal);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << input.file;
  if (input.has_journal) std::ofstream(journal, std::ios::binary) << input.journal;
  return path;
}

}  // namespace fuzz
