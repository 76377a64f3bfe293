#pragma once

#include <cstddef>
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

// Reads a printer stream, one report or many appended. The part before the
// first form feed and the part after the last become pages only when they
// print something; each part between two form feeds is a page, even blank.
// False, with the problem in `problem` ("line 3: byte 0x00 is not a character
// of a printer stream"), for a stream that holds another control byte or a
// byte beyond ASCII, a line longer than 80 columns, or nothing to print.
// Lines are counted from 1, each line feed and form feed starting one but a
// form feed that begins the stream.
bool read_printout(std::string_view stream, Printout& printout, std::string& problem);

// The first pass of each line of a page, without trailing spaces: the page's
// text as it reads.
std::vector<std::string> page_text(const PrintedPage& page);

// Writes the PDF of a printout to `fd`: one US-letter page for each printed
// page, its 66 lines of 80 columns in a monospaced font inside half-inch
// margins. Every write is checked; false with the reason in `error`.
bool write_printout_pdf(const Printout& printout, const std::string& title, int fd,
                        std::string& error);
