#include "printout/pdf_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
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

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// An unnamed file for the copy of a stream that cannot be read again; where
// the file system cannot make one, a named one removed at once. Empty when
// it is made, else why not.
std::string make_copy_file(Descriptor& copy) {
  const char* given = std::getenv("TMPDIR");
  const std::string folder = given != nullptr && *given != '\0' ? given : "/tmp";
  copy.fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (copy.fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
    std::string name = folder + "/vurn-printout-XXXXXX";
    copy.fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (copy.fd >= 0) ::unlink(name.c_str());
  }
  return copy.fd >= 0 ? "" : "cannot keep a copy in " + folder + ": " + std::strerror(errno);
}

// The stream read whole and checked, nothing drawn; `length` is how many
// bytes were checked. A stream that cannot be read again is copied into
// `copy` on the way.
bool check_stream(const PrinterStreamInput& stream, Descriptor& copy, std::size_t& length,
                  PdfStop& stop) {
  if (!stream.reads_again && !(stop.input = make_copy_file(copy)).empty()) return false;
  PrintoutReader checker([](const PrintedPage&) { return true; });
  length = 0;
  const bool read = stream.blocks(
      [&](std::string_view block) {
        if (copy.fd >= 0 && !write_all(copy.fd, block)) {
          stop.input = std::string("cannot keep a copy: ") + std::strerror(errno);
          return false;
        }
        length += block.size();
        return checker.read(block, stop.problem);
      },
      stop.input);
  if (!read || !stop.input.empty() || !stop.problem.empty()) return false;
  if (!checker.finish(stop.problem)) return false;
  if (copy.fd >= 0 && ::lseek(copy.fd, 0, SEEK_SET) != 0) {
    stop.input = std::string("cannot read its copy again: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// The blocks of the copy, read from where it is.
bool copy_blocks(int fd, const std::function<bool(std::string_view)>& take, std::string& error) {
  std::array<char, 65536> block{};
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      return false;
    }
    if (n == 0 || !take(std::string_view(block.data(), static_cast<std::size_t>(n)))) return true;
  }
}

// Draws the first `length` bytes of the stream, which were checked, into the PDF.
bool draw_stream(const StreamBlocks& blocks, std::size_t length, PrintoutPdf& pdf,
                 std::size_t& pages, PdfStop& stop) {
  PrintoutReader reader([&](const PrintedPage& page) {
    ++pages;
    return pdf.add_page(page, stop.output);
  });
  std::size_t left = length;
  const bool read = blocks(
      [&](std::string_view block) {
        block = block.substr(0, left);
        left -= block.size();
        return reader.read(block, stop.problem) && left > 0;
      },
      stop.input);
  if (!read || !stop.input.empty() || !stop.problem.empty() || !stop.output.empty()) return false;
  if (left > 0) {
    stop.input = "it was cut short while it was read";
    return false;
  }
  return reader.finish(stop.problem) && pdf.finish(stop.output);
}

}  // namespace

bool write_pdf_file(const std::filesystem::path& path, const std::string& title,
                    const PaperSize& paper, const PrinterStreamInput& stream, std::size_t& pages,
                    PdfStop& stop) {
  Descriptor copy;
  std::size_t length = 0;
  if (!check_stream(stream, copy, length, stop)) return false;
  Descriptor file;  // before the PDF, which writes into it until it goes
  file.fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (file.fd < 0) {
    stop.output = std::strerror(errno);
    return false;
  }
  pages = 0;
  {
    PrintoutPdf pdf(title, paper, file.fd);
    const int from = copy.fd;
    const StreamBlocks from_copy = [from](const std::function<bool(std::string_view)>& take,
                                          std::string& error) {
      return copy_blocks(from, take, error);
    };
    if (!draw_stream(copy.fd >= 0 ? from_copy : stream.blocks, length, pdf, pages, stop)) {
      return false;
    }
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
