/*
 * Tells why a file was refused, from its header, its size and any companion beside it. A foreign
 * companion is looked for first, then the card file's marks; a file with the marks is refused as
 * damaged, though the text first singles out a newer version. Nothing is kept between calls, so
 * each looks at the file afresh.
 */
#include "store/card_file_diagnosis.h"

#include <sys/stat.h>

#include <array>
#include <cstdint>

#include "store/card_database.h"
#include "store/journal_check.h"

namespace {

bool read_header(const std::filesystem::path& path, FileHeader& out) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  sqlite3_int64 size = 0;
  return read_header_at(path, out, size) == SQLITE_OK;
}

// Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would overflow
// an int. Bytes 00 00 01 02 give 258.
std::uint32_t big_endian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// The companion that does not belong, in words, or "".
std::string companion_problem(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  // Wrapped before rc is looked at, as SQLite usually hands back a handle even when opening fails.
  const Database db(raw);  // opened, never read
  return rc == SQLITE_OK ? foreign_companion(db.get(), path) : "";
}

// What is wrong with a file that has a card file's marks, as far as its
// header and size tell.
std::string damage_of(const std::filesystem::path& path, const FileHeader& header) {
  if (header[18] != 1 || header[19] != 1) return "switched to WAL by another program";
  std::uint32_t page_size = (std::uint32_t{header[16]} << 8) | header[17];
  // 65536 does not fit the two bytes, so SQLite stores it as 1.
  if (page_size == 1) page_size = 65536;
  std::error_code unknown;
  const std::uintmax_t size = std::filesystem::file_size(path, unknown);
  // Multiplied in 64 bits: 3 pages of 4096 make 12288, so a file of 8192 is cut short.
  const std::uintmax_t counted = std::uintmax_t{big_endian(&header[28])} * page_size;
  if (!unknown && page_size >= 512 && size < counted) return "cut short";
  // The lower bound on page_size also keeps a zero out of this division.
  if (!unknown && page_size >= 512 && size % page_size != 0) return "not whole pages";
  return "its structure does not open";
}

}  // namespace

bool has_card_file_marks(const std::filesystem::path& path) {
  FileHeader header{};
  return read_header(path, header) && has_database_magic(header) &&
         big_endian(&header[68]) == static_cast<std::uint32_t>(kCardFileApplicationId);
}

bool is_sqlite_database(const std::filesystem::path& path) {
  FileHeader header{};
  return read_header(path, header) && has_database_magic(header);
}

Refusal refusal_of(const std::filesystem::path& path) {
  if (!companion_problem(path).empty()) return Refusal::foreign_companion;
  return has_card_file_marks(path) ? Refusal::damaged : Refusal::not_a_card_file;
}

std::string refusal_text(const std::filesystem::path& path) {
  const std::string name = path.string();
  if (const std::string companion = companion_problem(path); !companion.empty()) {
    return companion + "; it is not this card file's: move it out of the folder, then run " +
           "vurn-cardfile check " + name;
  }
  FileHeader header{};
  if (!has_card_file_marks(path) || !read_header(path, header)) return "not a card file";
  // Asked before damage_of, so that nobody is told to restore a backup over a newer program's
  // file.
  if (const std::uint32_t version = big_endian(&header[60]); version > kCardFileVersion) {
    return "a card file of version " + std::to_string(version) +
           ", made by a newer program than this one";
  }
  return "a damaged card file (" + damage_of(path, header) +
         "); restore a backup over it: vurn-cardfile restore BACKUP " + name;
}
