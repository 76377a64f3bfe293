#include "printout/pdf_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "printout/printer_stream.h"

namespace {

// A stream that hands over the bytes of each reading in blocks, the first
// reading `first` and any later one `again`, and counts the readings.
struct CountedStream {
  std::string first;
  std::string again;
  int readings = 0;

  PrinterStreamInput input(bool reads_again) {
    return {[this](const std::function<bool(std::string_view)>& take, std::string& /*error*/) {
              const std::string& bytes = readings++ == 0 ? first : again;
              for (std::size_t at = 0; at < bytes.size(); at += 4096) {
                if (!take(std::string_view(bytes).substr(at, 4096))) break;
              }
              return true;
            },
            reads_again};
  }
};

struct PdfFile : ::testing::Test {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("pdf_file_test_" + std::to_string(::getpid()) + ".pdf");
  PaperSize letter{"letter", 612, 792};
  std::size_t pages = 0;
  PdfStop stop;

  void SetUp() override { std::ofstream(path).put('x'); }  // the pending file, not yet emptied
  void TearDown() override { std::filesystem::remove(path); }
  bool write(CountedStream& stream, bool reads_again) {
    stop = PdfStop{};
    return write_pdf_file(path, "t", letter, stream.input(reads_again), pages, stop);
  }
};

std::string pages_of_x(std::size_t count) {
  std::string stream;
  for (std::size_t i = 0; i < count; ++i) stream += "\fX\r";
  return stream;
}

}  // namespace

// A fault anywhere, even after thousands of good pages, is found in the
// reading that checks the stream: no page is drawn and the file is never
// opened, so the refusal comes after the reading alone.
TEST_F(PdfFile, AStreamIsCheckedWholeBeforeAPageIsDrawn) {
  const std::string good = pages_of_x(3000);
  const struct {
    std::string stream;
    std::string problem;
  } cases[] = {
      {good + "\n\t", "line 3001: byte 0x09 is not a character of a printer stream"},
      {good + "\n" + std::string(81, 'x'), "line 3001 is longer than 80 columns"},
      {pages_of_x(kMostPrintoutPages + 1), "line 50001: more pages than any printout has (50000)"},
  };
  for (const auto& c : cases) {
    for (const bool reads_again : {true, false}) {
      CountedStream stream{c.stream, c.stream};
      EXPECT_FALSE(write(stream, reads_again));
      EXPECT_EQ(stop.problem, c.problem);
      EXPECT_EQ(stream.readings, 1);
      EXPECT_EQ(std::filesystem::file_size(path), 1u) << "the PDF was begun";
    }
  }
}

// A stream read again gives the bytes that were checked and no more; one
// that cannot be is drawn from its copy; one cut short meanwhile is refused.
TEST_F(PdfFile, TheDrawingTakesTheBytesThatWereChecked) {
  CountedStream grew{pages_of_x(3), pages_of_x(3) + "\n\t"};
  ASSERT_TRUE(write(grew, true)) << stop.problem << stop.input << stop.output;
  EXPECT_EQ(grew.readings, 2);
  EXPECT_EQ(pages, 3u);
  CountedStream once{pages_of_x(4), ""};
  ASSERT_TRUE(write(once, false)) << stop.problem << stop.input << stop.output;
  EXPECT_EQ(once.readings, 1);
  EXPECT_EQ(pages, 4u);
  CountedStream cut{pages_of_x(3), pages_of_x(2)};
  EXPECT_FALSE(write(cut, true));
  EXPECT_EQ(stop.input, "it was cut short while it was read");
}
