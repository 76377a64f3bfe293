/*
 * Assembles a rollback journal in memory as a string: a header padded to one sector, a checksummed
 * record per page, then an optional super-journal trailer. Numbers go through put32, most
 * significant byte first, as the format requires.
 */
#include "testing/journals.h"

namespace {

constexpr unsigned char kMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
constexpr std::uint32_t kSector = 512;
constexpr std::uint32_t kSeed = 0x1948;

void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

}  // namespace

std::string hand_made_journal(const std::vector<std::pair<std::uint32_t, std::string>>& pages,
                              std::uint32_t original_pages, std::uint32_t page_size,
                              const std::string& super_journal) {
  std::string out(reinterpret_cast<const char*>(kMagic), sizeof kMagic);
  put32(out, static_cast<std::uint32_t>(pages.size()));
  put32(out, kSeed);
  put32(out, original_pages);
  put32(out, kSector);
  put32(out, page_size);
  out.resize(kSector, '\0');
  for (const auto& [number, bytes] : pages) {
    put32(out, number);
    std::string page = bytes;
    page.resize(page_size, '\0');
    out += page;
    std::uint32_t sum = kSeed;
    // Sums every 200th byte down from the end: for 4096, offsets 3896, 3696 and so on to 96. The
    // next subtraction wraps to a huge unsigned value, which the upper bound catches.
    for (std::uint32_t i = page_size - 200; i > 0 && i < page_size; i -= 200) {
      sum += static_cast<unsigned char>(page[i]);
    }
    put32(out, sum);
  }
  if (!super_journal.empty()) {
    // The page holding byte 2^30, 262145 for 4096-byte pages; SQLite never journals it, so it
    // cannot be mistaken for a page record.
    put32(out, 0x40000000U / page_size + 1);
    out += super_journal;
    put32(out, static_cast<std::uint32_t>(super_journal.size()));
    std::uint32_t sum = 0;
    for (const char c : super_journal) sum += static_cast<unsigned char>(c);
    put32(out, sum);
    out.append(reinterpret_cast<const char*>(kMagic), sizeof kMagic);
  }
  return out;
}

std::string page_of(const std::string& file, std::uint32_t number, std::uint32_t page_size) {
  // Widened before multiplying, so large offsets do not overflow 32 bits.
  return file.substr(std::size_t{number - 1} * page_size, page_size);
}
