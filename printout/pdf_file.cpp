#include "printout/pdf_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "printout/printer_stream.h"
#include "printout/printout_pdf.h"

namespace {

// A descriptor closed when it goes, unless it was closed and checked before.
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  bool close(std::string& error) {
    const bool closed = ::close(fd) == 0;
    fd = -1;
    if (!closed) error = std::strerror(errno);
    return closed;
  }
};

}  // namespace

bool write_pdf_file(const std::filesystem::path& path, const std::string& title,
                    const PaperSize& paper, const StreamBlocks& stream, std::size_t& pages,
                    PdfStop& stop) {
  Descriptor file;  // before the PDF, which writes into it until it goes
  file.fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (file.fd < 0) {
    stop.output = std::strerror(errno);
    return false;
  }
  {
    PrintoutPdf pdf(title, paper, file.fd);
    pages = 0;
    PrintoutReader reader([&](const PrintedPage& page) {
      ++pages;
      return pdf.add_page(page, stop.output);
    });
    const bool read = stream(
        [&](std::string_view block) { return reader.read(block, stop.problem); }, stop.input);
    if (!read || !stop.problem.empty() || !stop.output.empty()) return false;
    if (!reader.finish(stop.problem) || !pdf.finish(stop.output)) return false;
  }
  if (::fsync(file.fd) != 0) {
    stop.output = std::strerror(errno);
    return false;
  }
  return file.close(stop.output);
}

bool is_pdf(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  char head[5] = {};
  return static_cast<bool>(file.read(head, sizeof head)) &&
         std::string_view(head, sizeof head) == "%PDF-";
}
