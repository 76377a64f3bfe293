#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A printer stream as a line printer of 80 columns prints it: a form feed
// starts a page, a line feed moves the paper one line up without moving the
// print head, a carriage return brings the head back to column 1, and every
// other byte is a printable ASCII character that prints in the column under
// the head and moves it one column on (a space prints nothing). A page holds
// 66 lines; a 67th goes on the next page, as on continuous paper.
struct PrintedPage {
  // Each line of the page as its passes: the first holds what was printed on
  // it first, and a character printed over another (after a carriage return)
  // goes to the first pass in which its column is still blank, so that each
  // pass is a line of text and the page draws them one over the other.
  std::vector<std::vector<std::string>> lines;
};

struct Printout {
  std::vector<PrintedPage> pages;
};

inline constexpr std::size_t kPrintoutColumns = 80;
inline constexpr std::size_t kPrintoutLines = 66;

// The bounds of a printer stream, far past any printout, so that a stream of
// any size is refused once it is plainly none. vurn prints a line as at most
// 80 columns and its carriage return, and a line printer over ten times is
// still under 1,024 bytes. A report of every card of the largest card file
// (999 numbers with 27 suffixes each), 56 cards a page, is under 500 pages, so
// 50,000 pages are a hundred of those appended. A page is at most 66 such
// lines, so a page's memory is bounded, and the PDF's own record of its pages
// (some 70 bytes a page) stays under 4 MB.
inline constexpr std::size_t kLongestPrintoutLine = 1024;  // bytes, without the line's end
inline constexpr std::size_t kMostPrintoutPages = 50'000;

// Reads a printer stream, one report or many appended, a part at a time, and
// hands each page to `page` once it is complete, so that only one page is
// held, whatever the size of the stream. The part before the first form feed
// and the part after the last become pages only when they print something;
// each part between two form feeds is a page, even blank. Lines are counted
// from 1, each line feed and form feed starting one but a form feed that
// begins the stream.
class PrintoutReader {
 public:
  // Takes a complete page; false stops the reading (a failed write, say).
  using PageSink = std::function<bool(const PrintedPage&)>;
  explicit PrintoutReader(PageSink page) : page_(std::move(page)) {}

  // The next part of the stream. False, with the problem in `problem` ("line
  // 3: byte 0x00 is not a character of a printer stream"), for a stream that
  // holds another control byte or a byte beyond ASCII, a line longer than 80
  // columns or past the bounds above; false with `problem` empty when `page`
  // stopped it. Nothing more is read after a false.
  bool read(std::string_view part, std::string& problem);
  // The end of the stream: its last page handed over when it prints
  // something. False with "nothing to print" when no page printed anything.
  bool finish(std::string& problem);

 private:
  bool hand_over(std::string& problem);
  bool fail(std::string why, std::string& problem);

  PageSink page_;
  PrintedPage current_;
  bool printed_anything_ = false;  // on a page handed over
  bool before_first_form_feed_ = true;
  bool started_ = false;  // a byte has been read
  bool failed_ = false;
  std::size_t pages_ = 0;  // handed over
  std::size_t input_line_ = 1;
  std::size_t line_bytes_ = 0;  // of the input line so far
  std::size_t line_ = 0;        // on the page
  std::size_t column_ = 0;
};

// Reads a whole printer stream in memory, as PrintoutReader does, into its pages.
bool read_printout(std::string_view stream, Printout& printout, std::string& problem);

// The first pass of each line of a page, without trailing spaces: the page's
// text as it reads.
std::vector<std::string> page_text(const PrintedPage& page);
