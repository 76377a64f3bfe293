#include "tools/printout_pdf.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "reports/reports.h"
#include "store/program_store.h"
#include "testing/card_fixtures.h"
#include "testing/fake_screen.h"
#include "testing/memory_printers.h"
#include "testing/tool_fixture.h"

namespace {

using Lines = std::vector<std::string>;

std::vector<Lines> pages_of(const Printout& printout) {
  std::vector<Lines> pages;
  for (const PrintedPage& page : printout.pages) pages.push_back(page_text(page));
  return pages;
}

// What a command writes on its standard output, or "" when it fails.
std::string command_output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char chunk[4096];
  for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
  return pclose(pipe) == 0 ? text : "";
}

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

// An environment variable set for as long as it lives, or unset when `value`
// is null; then as it was.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* before = std::getenv(name);
    if (before != nullptr) before_ = before;
    had_ = before != nullptr;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, before_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::string before_;
  bool had_ = false;
};

}  // namespace

TEST(Printout, PagesLinesAndOverprintingAsALinePrinterPrints) {
  const struct {
    std::string stream;
    std::vector<Lines> pages;
  } cases[] = {
      // Every report begins with a form feed: no empty page before it.
      {"\fHEAD\r\n  1 A\r\n  2 B\r", {{"HEAD", "  1 A", "  2 B"}}},
      {"\fONE\r\fTWO\r\n\nDOWN TWO\r", {{"ONE"}, {"TWO", "", "DOWN TWO"}}},
      // Reports appended, a blank page between two form feeds, a form feed at the end.
      {"\fA\r\f\fB\r\f", {{"A"}, {}, {"B"}}},
      // A line feed alone keeps the column; a carriage return goes back to 1.
      {"AB\nCD\r\nE", {{"AB", "  CD", "E"}}},
      // A stream without a form feed is one page; 66 lines fill one.
      {"X\r" + std::string(66, '\n') + "Y", {{"X"}, {"Y"}}},
  };
  for (const auto& c : cases) {
    Printout printout;
    std::string problem;
    ASSERT_TRUE(read_printout(c.stream, printout, problem)) << problem;
    EXPECT_EQ(pages_of(printout), c.pages) << c.stream;
  }
  // Underlined and emboldened by overprinting: each pass is drawn over the first.
  Printout printout;
  std::string problem;
  ASSERT_TRUE(read_printout("TOTAL\r_____\rTOTAL  9\r", printout, problem));
  EXPECT_EQ(printout.pages.at(0).lines.at(0), (Lines{"TOTAL  9", "_____", "TOTAL"}));
}

TEST(Printout, WhatIsNotAPrinterStreamIsRefusedWithItsLine) {
  const struct {
    std::string stream;
    std::string problem;
  } cases[] = {
      {std::string("\fHEAD\r\n  1\0A\r", 11),
       "line 2: byte 0x00 is not a character of a printer stream"},
      {"\fA\r\f\n\tB\r", "line 3: byte 0x09 is not a character of a printer stream"},
      {"\fCaf\xC3\xA9\r", "line 1: byte 0xC3 is not a character of a printer stream"},
      {"\x7F"
       "ELF",
       "line 1: byte 0x7F is not a character of a printer stream"},
      {"\n" + std::string(81, 'x'), "line 2 is longer than 80 columns"},
      {"", "nothing to print"},
      {"\f\n\r  \f\r", "nothing to print"},
      // Past the bounds that no printout reaches.
      {"\fA\r\n" + std::string(kLongestPrintoutLine + 1, '\r'),
       "line 2 is longer than any printout's (more than 1024 bytes)"},
      {std::string(kMostPrintoutLines, '\n') + "X",
       "line 1000001: more lines than any printout has (1000000)"},
  };
  for (const auto& c : cases) {
    Printout printout;
    std::string problem;
    EXPECT_FALSE(read_printout(c.stream, printout, problem)) << c.problem;
    EXPECT_EQ(problem, c.problem);
  }
  // Within the bounds: a line of 80 columns printed twelve times over, and the
  // last line a printout may have.
  for (const std::string& stream : {std::string(80, 'x') + "\r" + std::string(80, '-'),
                                    [] {
                                      std::string passes;
                                      for (int i = 0; i < 12; ++i)
                                        passes += std::string(80, 'x') + "\r";
                                      return passes;
                                    }(),
                                    std::string(kMostPrintoutLines - 1, '\n') + "X\r\n"}) {
    Printout printout;
    std::string problem;
    EXPECT_TRUE(read_printout(stream, printout, problem)) << problem;
  }
}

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

TEST(Printout, OutputAppearsOnlyWholeAndARefusalWritesNothing) {
  TestFolder folder;
  ToolRun tool;
  const std::string out = (folder / "out.pdf").string();
  folder.write("bad.prn", std::string("\fHEAD\r\n\0", 8));
  EXPECT_EQ(tool({"pdf", (folder / "bad.prn").string(), out}), 1);
  EXPECT_EQ(tool.err, "vurn-cardfile: pdf " + (folder / "bad.prn").string() +
                          ", line 2: byte 0x00 is not a character of a printer stream; not a "
                          "printer stream, nothing written\n");
  folder.write("empty.prn", "");
  EXPECT_EQ(tool({"pdf", (folder / "empty.prn").string(), out}), 1);
  EXPECT_NE(tool.err.find("nothing to print"), std::string::npos);
  EXPECT_EQ(tool({"pdf", folder.path().string(), out}), 1);
  EXPECT_NE(tool.err.find("Is a directory; nothing written"), std::string::npos) << tool.err;
  // An endless input is read only up to its first fault, never whole.
  EXPECT_EQ(tool({"pdf", "/dev/zero", out}), 1);
  EXPECT_EQ(tool.err,
            "vurn-cardfile: pdf /dev/zero, line 1: byte 0x00 is not a character of a printer "
            "stream; not a printer stream, nothing written\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            2);  // only the inputs

  folder.write("good.prn", "\fHEAD\r\n  1\r");
  EXPECT_EQ(tool({"pdf", (folder / "good.prn").string(), "/dev/full"}), 1);
  EXPECT_EQ(tool.err, "vurn-cardfile: pdf /dev/full: not a regular file; nothing written\n");
  EXPECT_EQ(tool({"pdf", (folder / "good.prn").string(), folder.path().string()}), 1);
  EXPECT_EQ(tool({"pdf", (folder / "good.prn").string(), (folder / "no/such/out.pdf").string()}),
            1);
  EXPECT_NE(tool.err.find("No such file or directory; nothing written"), std::string::npos);

  // A file that is not a PDF is never replaced: not the printout itself, not
  // a card file; an older PDF is.
  folder.write("out.pdf", "the old one");
  EXPECT_EQ(tool({"pdf", (folder / "good.prn").string(), out}), 1);
  EXPECT_EQ(tool.err, "vurn-cardfile: pdf " + out + ": exists and is not a PDF; nothing written\n");
  EXPECT_EQ(tool({"pdf", (folder / "good.prn").string(), (folder / "good.prn").string()}), 1);
  EXPECT_EQ(folder.read("good.prn"), "\fHEAD\r\n  1\r");
  EXPECT_EQ(folder.read("out.pdf"), "the old one");
  folder.write("out.pdf", "%PDF-1.5 an older one");
  EXPECT_EQ(tool({"pdf", (folder / "good.prn").string(), out}), 0) << tool.err;
  EXPECT_TRUE(folder.read("out.pdf").starts_with("%PDF-"));
  EXPECT_NE(folder.read("out.pdf"), "%PDF-1.5 an older one");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            4);  // no pending file is left beside it

  // Each write of the PDF is checked.
  Printout printout;
  std::string problem;
  ASSERT_TRUE(read_printout("\fHEAD\r", printout, problem));
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_FALSE(write_printout_pdf(printout, "t", PaperSize{"letter", 612, 792}, full, problem));
  EXPECT_EQ(problem, "No space left on device");
  close(full);
}

// The paper is the system's, as PAPERSIZE or the file PAPERCONF names says,
// unless --paper names one; the lines fill a page of any size, centred.
TEST(Printout, ThePagesAreOfThePaperTheSystemOrTheCommandNames) {
  TestFolder folder;
  folder.write("LPT1.PRN",
               "\fHEAD\r\n  1\r\n" + std::string(63, '\n') + std::string(80, 'X') + "\r");
  folder.write("papersize", "letter\n");
  const std::string conf = (folder / "papersize").string();
  const struct {
    const char* papersize;
    const char* paperconf;
    std::vector<std::string> options;
    std::string size;
  } cases[] = {
      {"a4", nullptr, {}, "595 x 842 pts (A4)"},
      {nullptr, conf.c_str(), {}, "612 x 792 pts (letter)"},
      {"A4", conf.c_str(), {}, "595 x 842 pts (A4)"},
      {"a4", nullptr, {"--paper", "letter"}, "612 x 792 pts (letter)"},
      {"letter", nullptr, {"--paper=A4"}, "595 x 842 pts (A4)"},
  };
  const std::string pdf = (folder / "out.pdf").string();
  for (const auto& c : cases) {
    const ScopedEnv papersize("PAPERSIZE", c.papersize);
    const ScopedEnv paperconf("PAPERCONF", c.paperconf);
    std::vector<std::string> args{"pdf"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {(folder / "LPT1.PRN").string(), pdf});
    ToolRun tool;
    ASSERT_EQ(tool(args), 0) << tool.err;
    const std::string info = command_output("pdfinfo " + pdf);
    EXPECT_NE(info.find("Page size:       " + c.size + "\n"), std::string::npos) << c.size << info;
  }

  // On A4 the 80 columns fill the width inside half-inch margins, and the
  // 66 lines sit in the middle of its height.
  const ScopedEnv papersize("PAPERSIZE", "a4");
  const std::string bbox = command_output("pdftotext -bbox " + pdf + " -");
  const auto edge = [&](const std::string& word, const char* attribute) {
    const std::size_t at = bbox.find(">" + word + "<");
    const std::size_t tag = bbox.rfind("<word", at);
    const std::size_t value =
        bbox.find(std::string(attribute) + "=\"", tag) + std::strlen(attribute) + 2;
    return std::stod(bbox.substr(value));
  };
  ASSERT_NE(bbox.find(">HEAD<"), std::string::npos) << bbox;
  EXPECT_NEAR(edge(std::string(80, 'X'), "xMin"), 36, 1);
  EXPECT_NEAR(edge(std::string(80, 'X'), "xMax"), 595 - 36, 1);
  EXPECT_NEAR(edge("HEAD", "yMin"), 842 - edge(std::string(80, 'X'), "yMax"), 4);

  // A name libpaper does not know is a usage error; so is one in the
  // system's setting, which no option mended.
  ToolRun tool;
  EXPECT_EQ(tool({"pdf", "--paper", "a44", (folder / "LPT1.PRN").string(), pdf}), 2);
  EXPECT_EQ(tool.err,
            "vurn-cardfile: pdf: unknown paper 'a44'\n"
            "Try 'vurn-cardfile pdf --help' for more information.\n");
  const ScopedEnv unknown("PAPERSIZE", "a44");
  EXPECT_EQ(tool({"pdf", (folder / "LPT1.PRN").string(), pdf}), 1);
  EXPECT_EQ(tool.err,
            "vurn-cardfile: pdf: the system's paper 'a44' (PAPERSIZE, PAPERCONF or "
            "/etc/papersize) is not known; give --paper NAME; nothing written\n");
}
