#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>

#include "store/pending_file.h"
#include "tools/commands.h"
#include "tools/input_file.h"
#include "tools/printout_pdf.h"

extern const char kPdfUsage[] =
    "Usage: vurn-cardfile pdf PRINTFILE OUT.pdf\n"
    "Makes a PDF of PRINTFILE, a printer stream as vurn prints it (LPT1.PRN, one\n"
    "report or many appended), as a line printer of 80 columns prints it: one page\n"
    "for each printed page, the lines in a monospaced font. A form feed starts a\n"
    "page, a line feed moves one line down, a carriage return goes back to the\n"
    "first column, and a character printed over another after a carriage return\n"
    "is drawn over it, as on paper. A page holds 66 lines. PRINTFILE '-' is\n"
    "standard input. A PRINTFILE with any other control byte, a byte beyond ASCII,\n"
    "a line longer than 80 columns, or nothing to print is refused, naming its\n"
    "line, and nothing is written. OUT.pdf appears only when it is whole; one that\n"
    "exists is replaced only when it is a PDF, so that a slip of the fingers never\n"
    "turns the card file or the printout itself into a PDF.\n";

namespace {

// True when the file begins as every PDF does.
bool is_pdf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char head[5] = {};
  return static_cast<bool>(file.read(head, sizeof head)) &&
         std::string_view(head, sizeof head) == "%PDF-";
}

// Writes the PDF into the pending file and closes it, every step checked.
bool write_pending(const Printout& printout, const std::string& title, const PendingFile& pending,
                   std::string& error) {
  const int fd = ::open(pending.path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  const bool written = write_printout_pdf(printout, title, fd, error);
  const bool synced = written && (::fsync(fd) == 0 || (error = std::strerror(errno), false));
  const bool closed = ::close(fd) == 0;
  if (synced && !closed) error = std::strerror(errno);
  return synced && closed;
}

}  // namespace

int pdf_command(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& input = given.operands[0];
  const std::string& output = given.operands[1];
  const std::string what = "vurn-cardfile pdf: ";
  std::string stream;
  std::string error;
  if (!read_input(input, stream, error)) {
    err << what << input_name(input) << ": " << error << "; nothing written\n";
    return 1;
  }
  Printout printout;
  if (!read_printout(stream, printout, error)) {
    err << what << input_name(input) << ", " << error
        << "; not a printer stream, nothing written\n";
    return 1;
  }
  // A device or a folder under that name is never replaced by the PDF, nor a
  // file that is not a PDF: the card file, or the printout itself.
  struct stat info {};
  if (::stat(output.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      err << what << output << ": not a regular file; nothing written\n";
      return 1;
    }
    if (!is_pdf(output)) {
      err << what << output << ": exists and is not a PDF; nothing written\n";
      return 1;
    }
  }
  PendingFile pending;
  if (!pending.create(output, error) ||
      !write_pending(printout, input_name(input), pending, error) ||
      !pending.put_in_place(true, error)) {
    err << what << output << ": " << error << "; nothing written\n";
    return 1;
  }
  out << "wrote " << printout.pages.size() << (printout.pages.size() == 1 ? " page" : " pages")
      << " of " << input_name(input) << " to " << output << "\n";
  return 0;
}
