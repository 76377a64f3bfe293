#include "printout/printer_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

std::vector<Lines> pages_of(const Printout& printout) {
  std::vector<Lines> pages;
  for (const PrintedPage& page : printout.pages) pages.push_back(page_text(page));
  return pages;
}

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
      // A page past the most, of form feeds alone or of full pages.
      {std::string(kMostPrintoutPages + 1, '\f') + "X",
       "line 50001: more pages than any printout has (50000)"},
      {"X\r" + std::string(kMostPrintoutPages * kPrintoutLines, '\n') + "Y",
       "line 3300001: more pages than any printout has (50000)"},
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
                                    std::string(kMostPrintoutPages, '\f') + "X\r\f"}) {
    Printout printout;
    std::string problem;
    EXPECT_TRUE(read_printout(stream, printout, problem)) << problem;
  }
}
