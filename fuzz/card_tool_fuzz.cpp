// The commands of vurn-cardfile that read a card file, on arbitrary bytes with
// or without a journal: each ends with status 0 or 1 and never crashes; a file
// that check finds sound dumps in both forms, and the dump loads back to the
// same cards, and skipping damaged records changes a dump only past the first
// of them; prices keep it sound, and the lists and histories read it after.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/card_file_input.h"
#include "tools/card_input.h"
#include "tools/cardfile_tool.h"

namespace {

int tool(const std::vector<std::string>& args, std::string* output = nullptr) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = cardfile_tool(args, out, err);
  if (status != 0 && status != 1) std::abort();
  if (status == 1 && err.str().empty()) std::abort();  // a refusal always says why
  if (output) *output = out.str();
  return status;
}

std::vector<CardRecord> loaded(const std::string& dump) {
  std::vector<CardRecord> cards;
  std::string error;
  if (!parse_cards(dump, cards, error)) std::abort();
  return cards;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::CardFileInput input = fuzz::split_input(reinterpret_cast<const char*>(data), size);
  const std::string card_file = fuzz::write_card_file(input).string();
  const std::string guide = (fuzz::folder() / "guide.csv").string();
  static const bool guide_written = [&] {
    std::ofstream(guide, std::ios::binary) << "card_number,alpha_suffix,buy_price,sell_price\n"
                                              "1,,1.25,2.50\n";
    return true;
  }();
  (void)guide_written;

  const int sound = tool({"check", card_file});
  std::string fixed;
  std::string csv;
  const int dumped = tool({"dump", card_file}, &fixed);
  const int dumped_csv = tool({"dump", "--csv", card_file}, &csv);
  // Past a damaged record the dump goes on: it begins with what the plain
  // dump wrote before it stopped, and is that dump when nothing was skipped.
  std::string skipping;
  const int skipped = tool({"dump", "--skip-damaged", card_file}, &skipping);
  if (!skipping.starts_with(fixed)) std::abort();
  if (dumped == 0 && (skipped != 0 || skipping != fixed)) std::abort();
  if (sound == 0) {
    if (dumped != 0 || dumped_csv != 0) std::abort();
    if (loaded(fixed) != loaded(csv)) std::abort();
  }
  tool({"prices", "--dry-run", card_file, guide});
  if (tool({"prices", card_file, guide}) == 0 && sound == 0 && tool({"check", card_file}) != 0) {
    std::abort();
  }
  // The lists and the histories, of the value and of the card the guide prices.
  for (const char* command : {"summary", "wants", "trades", "missing", "history"}) {
    tool({command, card_file});
  }
  tool({"history", card_file, "1"});
  tool({"history", "--csv", card_file, "1"});
  return 0;
}
