// The PDF that vurn-cardfile pdf makes of a report that vurn prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "reports/reports.h"
#include "store/program_store.h"
#include "testing/card_fixtures.h"
#include "testing/command_output.h"
#include "testing/fake_screen.h"
#include "testing/memory_printers.h"
#include "testing/tool_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// The pages of a stream that vurn prints, read independently of the
// converter: each form feed starts a page, each line feed a line, and every
// line ends with its carriage return.
std::vector<Lines> report_pages(const std::string& stream) {
  std::vector<Lines> pages;
  for (char c : stream) {
    if (c == '\f') {
      pages.emplace_back(1);
    } else if (c == '\n') {
      pages.back().emplace_back();
    } else if (c != '\r') {
      pages.back().back() += c;
    }
  }
  return pages;
}

// A listing of 120 cards as vurn prints it: three pages.
std::string three_page_report(const TestFolder& folder) {
  std::vector<CardRecord> cards;
  for (int n = 1; n <= 120; ++n) {
    cards.push_back(make_card({.number = std::to_string(1000 + n).substr(1),
                               .last = "Name" + std::to_string(n),
                               .code1 = n % 3 ? "" : "RC"}));
  }
  load_cards(folder, cards);
  ProgramCardFiles files{{folder.path(), 100}};
  FakeScreen screen;
  MemoryPrinters printers;
  ReportProgram("AD", screen, files, printers, make_card_listing(Listing::by_card_number))
      .run({"01"});
  return printers.printed;
}

}  // namespace

// The PDF of a report of three pages, as pdfinfo, pdftotext and pdftoppm read it.
TEST(Printout, ThePdfHasAPageForEachPrintedPageWithItsLinesInTheirColumns) {
  TestFolder folder;
  const std::string stream = three_page_report(folder);
  folder.write("LPT1.PRN", stream + stream);  // two runs, appended
  ToolRun tool;
  ASSERT_EQ(tool({"pdf", "--paper", "letter", (folder / "LPT1.PRN").string(),
                  (folder / "report.pdf").string()}),
            0)
      << tool.err;
  EXPECT_EQ(tool.out, "wrote 6 pages of " + (folder / "LPT1.PRN").string() + " to " +
                          (folder / "report.pdf").string() + "\n");
  const std::string pdf = (folder / "report.pdf").string();

  const std::string info = command_output("pdfinfo " + pdf);
  EXPECT_NE(info.find("\nPages:           6\n"), std::string::npos) << info;
  EXPECT_NE(info.find("612 x 792 pts (letter)"), std::string::npos) << info;

  // At the pitch of a column, pdftotext gives each character its column,
  // behind the 5 columns of the left margin.
  std::vector<Lines> expected = report_pages(stream);
  const std::vector<Lines> once = expected;
  expected.insert(expected.end(), once.begin(), once.end());
  ASSERT_EQ(expected.size(), 6U);
  for (std::size_t p = 0; p < expected.size(); ++p) {
    const std::string number = std::to_string(p + 1);
    std::istringstream text(command_output("pdftotext -layout -fixed 6.75 -f " + number + " -l " +
                                           number + " " + pdf + " -"));
    Lines lines;
    for (std::string l; std::getline(text, l);) {
      if (l.find_first_not_of(" \f") == std::string::npos) continue;
      lines.push_back(l.substr(std::min<std::size_t>(5, l.size())));
    }
    Lines want;
    for (const std::string& l : expected[p]) {
      if (!l.empty()) want.push_back(l);
    }
    EXPECT_EQ(lines, want) << "page " << number;
  }

  // A picture of the first page: ink on the heading's line, none in the margins.
  ASSERT_EQ(std::system(("pdftoppm -gray -r 72 -f 1 -l 1 -singlefile " + pdf + " " +
                         (folder / "page").string())
                            .c_str()),
            0);
  std::ifstream picture(folder / "page.pgm", std::ios::binary);
  std::string magic;
  int width = 0;
  int height = 0;
  int maximum = 0;
  picture >> magic >> width >> height >> maximum;
  picture.get();
  ASSERT_EQ(magic, "P5");
  ASSERT_EQ(width, 612);
  ASSERT_EQ(height, 792);
  std::string pixels(static_cast<std::size_t>(width * height), '\0');
  picture.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  const auto ink = [&](int x0, int y0, int x1, int y1) {
    int dark = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        dark += static_cast<unsigned char>(pixels[static_cast<std::size_t>(y * width + x)]) < 128;
      }
    }
    return dark;
  };
  EXPECT_GT(ink(36, 36, 120, 47), 20);  // "1948 BOWMAN" on the first line
  EXPECT_EQ(ink(0, 0, 612, 30), 0);
  EXPECT_EQ(ink(0, 0, 30, 792), 0);
  EXPECT_EQ(ink(0, 760, 612, 792), 0);
}
