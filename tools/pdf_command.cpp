/*
 * Makes a PDF out of a printer stream and turns the outcome into one message and an exit status.
 * The paper, cairo and the output's name are settled first, before any input is read. The input
 * then flows in blocks through a callback into write_pdf_file, which draws into a pending file,
 * and that takes the output's name only as the last step.
 */
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "backups/pending_file.h"
#include "printout/paper_size.h"
#include "printout/pdf_file.h"
#include "tools/commands.h"
#include "tools/input_file.h"
#include "tools/messages.h"
#include "tools/page_setup.h"

// `extern` is needed because a const array at namespace scope is otherwise private to its own
// source file.
extern const char kPdfUsage[] =
    "Usage: vurn-cardfile pdf [--paper NAME] PRINTFILE OUT.pdf\n"
    "Makes a PDF of PRINTFILE, a printer stream as vurn prints it (LPT1.PRN, one\n"
    "report or many appended), as a line printer of 80 columns prints it: one page\n"
    "for each printed page, the lines in a monospaced font. A form feed starts a\n"
    "page, a line feed moves one line down, a carriage return goes back to the\n"
    "first column, and a character printed over another after a carriage return\n"
    "is drawn over it, as on paper. A page holds 66 lines. PRINTFILE '-' is\n"
    "standard input. A PRINTFILE with any other control byte, a byte beyond ASCII,\n"
    "a line longer than 80 columns, or nothing to print is refused, naming its\n"
    "line, and nothing is written; so is one past what any printout reaches, a\n"
    "line of more than 1,024 bytes or more than 1,000,000 lines. OUT.pdf appears\n"
    "only when it is whole; one that exists is replaced only when it is a PDF, so\n"
    "that a slip of the fingers never turns the card file or the printout itself\n"
    "into a PDF.\n"
    "\n"
    "  --paper NAME  the paper of the pages (a4, letter, legal, a5 or another\n"
    "                that libpaper knows); without it, the system's: PAPERSIZE,\n"
    "                or the file that PAPERCONF names, or /etc/papersize. The\n"
    "                lines fill a letter page inside half-inch margins, and any\n"
    "                other as far as those margins let them, centred.\n";

// Both operands are indexed without a check, so the caller must have made sure that there are two.
int pdf_command(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& input = given.operands[0];
  const std::string& output = given.operands[1];
  const std::string what = std::string(kTool) + ": pdf ";  // and the file's name
  PaperSize paper;
  // The status is handed on as it is: 2 for a mistyped --paper, 1 for a bad setting of the
  // system's.
  if (const int status = choose_paper(given, "pdf", paper, err); status != 0) return status;
  if (!cairo_loads("pdf", err)) return 1;
  if (!may_replace(output, is_pdf, "a PDF", what, err)) return 1;
  const StreamBlocks stream = [&](const std::function<bool(std::string_view)>& take,
                                  std::string& error) {
    // Runs only when write_pdf_file asks for input, so an endless one such as /dev/zero is read no
    // further than its first fault.
    return read_input_blocks(input, take, error);
  };
  PendingFile pending;
  PdfStop stop;
  std::size_t pages = 0;
  // The order matters: `||` stops at the first step that fails, so an incomplete PDF never reaches
  // put_in_place.
  if (!pending.create(output, stop.output) ||
      !write_pdf_file(pending.path(), input_name(input), paper, stream, pages, stop) ||
      !pending.put_in_place(true, stop.output)) {
    // A stop in the input is named before one in the output. When create() fails nothing has been
    // read, so the last branch speaks.
    if (!stop.input.empty()) {
      err << what << input_name(input) << ": " << stop.input << "; nothing written\n";
    } else if (!stop.problem.empty()) {
      err << what << input_name(input) << ", " << stop.problem
          << "; not a printer stream, nothing written\n";
    } else {
      err << what << output << ": " << stop.output << "; nothing written\n";
    }
    return 1;
  }
  out << "wrote " << pages << (pages == 1 ? " page" : " pages") << " of " << input_name(input)
      << " to " << output << "\n";
  return 0;
}
