// A card file made of arbitrary bytes, with or without a journal beside it:
// every operation returns a status and none crashes; reading never changes the
// file, of whatever version: without a journal not a byte, and with one only
// by its rollback, which consumes it, so that a second reading changes
// nothing more; a rewrite that says it is done reads back as written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/card_file_input.h"
#include "store/program_store.h"

namespace {

// Reads by key and passes over both keys; the first sound record read, if
// any, is kept in `found`.
void read_everything(CardFile& file, CardRecord& found, bool& have_found) {
  CardRecord area;
  area.set(card_layout::card_key, "001 ");
  if (file.read_key(area) == FileStatus::ok() && !have_found) {
    found = area;
    have_found = true;
  }
  for (KeyOfReference key : {KeyOfReference::card_key, KeyOfReference::last_name}) {
    CardRecord start = CardRecord::from_bytes(std::string(100, '\0'));
    if (file.start_after(key, start).is_failure()) continue;
    for (int i = 0; i < 100000; ++i) {
      const FileStatus read = file.read_next(area);
      if (read.is_end_of_file() || read.is_failure()) break;
      if (!have_found) {
        found = area;
        have_found = true;
      }
    }
  }
}

// Opens the card file, reads everything and closes it again; false when it
// does not open.
bool open_and_read(CardFile& file, CardRecord& found, bool& have_found) {
  if (file.open_io("1948B").is_failure()) return false;
  read_everything(file, found, have_found);
  file.close();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::CardFileInput input = fuzz::split_input(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path path = fuzz::write_card_file(input);
  ProgramCardFiles files(CardFileOptions{fuzz::folder(), 0});
  const std::unique_ptr<CardFile> made = files.make();
  CardFile& file = *made;
  CardRecord found;
  bool have_found = false;
  if (!open_and_read(file, found, have_found)) return 0;
  // An empty file is a missing one: the open creates the card file.
  const std::string after_reading = fuzz::read_all(path);
  if (!input.has_journal && !input.file.empty() && after_reading != input.file) std::abort();
  // A journal that changed the file was rolled back, and is used up.
  if (input.has_journal && after_reading != input.file &&
      fuzz::read_all(fuzz::folder() / "1948B-journal").find_first_not_of('\0') !=
          std::string::npos) {
    std::abort();
  }
  if (open_and_read(file, found, have_found) && fuzz::read_all(path) != after_reading) {
    std::abort();
  }
  if (!have_found || file.open_io("1948B").is_failure()) return 0;
  CardRecord changed = found;
  changed.set_inventory("123");
  changed.set_required("456");
  if (file.rewrite(changed) == FileStatus::ok()) {
    CardRecord again;
    again.set(card_layout::card_key, changed.card_key());
    // Another record stored as text under the same key may answer "93".
    const FileStatus read = file.read_key(again);
    if (read == FileStatus::ok() && again != changed) std::abort();
    if (!read.is_failure() && read != FileStatus::ok()) std::abort();
  }
  read_everything(file, found, have_found);
  return 0;
}
