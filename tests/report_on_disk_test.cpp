// A report on the card file on disk, beside another program that writes to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reports/reports.h"
#include "store/program_store.h"
#include "testing/card_fixtures.h"
#include "testing/fake_screen.h"
#include "testing/memory_printers.h"
#include "testing/raw_sql.h"
#include "testing/test_folder.h"

// A printer that, as each piece of the stream arrives, has another program
// change a card: the report must no longer hold the card file's lock by then.
TEST(ReportOnDisk, ThePrinterGetsTheStreamOnlyOnceTheCardFileIsFree) {
  struct WritingPrinters final : Printers {
    explicit WritingPrinters(const std::filesystem::path& file) : other(file) {}
    struct Device final : PrinterDevice {
      explicit Device(WritingPrinters& owner) : owner_(owner) {}
      bool send(std::string_view bytes, std::string& /*error*/) override {
        std::string refused;
        if (!owner_.other.exec("UPDATE card SET record = record WHERE seq = 1", &refused)) {
          owner_.refusals.push_back(refused);
        }
        owner_.printed += bytes;
        return true;
      }
      bool close(std::string& /*error*/) override { return true; }
      WritingPrinters& owner_;
    };
    std::unique_ptr<PrinterDevice> open(std::string_view /*device*/, std::string_view /*title*/,
                                        std::string& /*error*/) override {
      return std::make_unique<Device>(*this);
    }
    OtherProgram other;
    std::string printed;
    std::vector<std::string> refusals;
  };
  constexpr int kCards = 999;  // some pieces of the stream, not one
  TestFolder folder;
  load_cards(folder, numbered_cards(kCards, [](int, CardSpec&) {}));
  ProgramCardFiles card_files({folder.path(), 100});
  FakeScreen screen;
  WritingPrinters writing(folder / "1948B");
  ReportProgram program("AD", screen, card_files, writing,
                        make_card_listing(Listing::by_card_number));
  const Next next = program.run({"01"});
  EXPECT_EQ(next.program_name, "A");
  EXPECT_EQ(writing.refusals, std::vector<std::string>{});
  EXPECT_EQ(std::count(writing.printed.begin(), writing.printed.end(), '\n'), kCards);
}
