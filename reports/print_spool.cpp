#include "reports/print_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The bytes gathered in memory before they go to the temporary file, and the
// piece in which they come back from it. The longest report of the largest
// set fits whole (the collection price with every one of 26,973 cards held:
// a line of at most 71 bytes a card and a heading a page, about 1.94 MB), so
// that a report goes to its printer straight from memory; the pages of the
// piece are taken only as bytes come. A longer stream goes on to the file.
constexpr std::size_t kGathered = std::size_t{2048} * 1024;

std::string temporary_folder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

// An unnamed file in `folder`; where the file system cannot make one, a named
// one removed at once.
int unnamed_file(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
  std::string name = folder + "/vurn-report-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

}  // namespace

std::unique_ptr<PrinterDevice> SpooledPrinter::open(std::unique_ptr<PrinterDevice> printer,
                                                    std::string& error) {
  const std::string folder = temporary_folder();
  const std::string name = "the report's temporary file in " + folder;
  const int fd = unnamed_file(folder);
  if (fd < 0) {
    error = name + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<PrinterDevice>(new SpooledPrinter(std::move(printer), fd, name));
}

SpooledPrinter::SpooledPrinter(std::unique_ptr<PrinterDevice> printer, int fd, std::string name)
    : printer_(std::move(printer)),
      fd_(fd),
      name_(std::move(name)),
      pending_(std::make_unique_for_overwrite<char[]>(kGathered)) {}

SpooledPrinter::SpooledPrinter(SpooledPrinter&& other) noexcept
    : printer_(std::move(other.printer_)),
      fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      pending_(std::move(other.pending_)),
      held_(std::exchange(other.held_, 0)),
      spilled_(other.spilled_) {}

SpooledPrinter::~SpooledPrinter() {
  if (fd_ >= 0) ::close(fd_);
}

bool SpooledPrinter::send(std::string_view bytes, std::string& error) {
  while (bytes.size() > kGathered - held_) {
    const std::size_t part = kGathered - held_;
    std::memcpy(pending_.get() + held_, bytes.data(), part);
    held_ = kGathered;
    if (!flush(error)) return false;
    bytes.remove_prefix(part);
  }
  std::memcpy(pending_.get() + held_, bytes.data(), bytes.size());
  held_ += bytes.size();
  return true;
}

bool SpooledPrinter::close(std::string& error) {
  if (printer_->sends_later()) {
    PrinterDevice& later = *printer_;
    later.send_later(std::unique_ptr<PrinterDevice>(new SpooledPrinter(std::move(*this))));
    return true;
  }
  if (!spilled_) {
    // All of it is still here: no round through the temporary file.
    if (held_ != 0 && !printer_->send(std::string_view(pending_.get(), held_), error)) {
      return false;
    }
    held_ = 0;
    return printer_->close(error);
  }
  if (!flush(error)) return false;
  if (::lseek(fd_, 0, SEEK_SET) != 0) return failed(errno, error);
  for (;;) {
    const ssize_t n = ::read(fd_, pending_.get(), kGathered);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(errno, error);
    if (n == 0) break;
    if (!printer_->send(std::string_view(pending_.get(), static_cast<std::size_t>(n)), error)) {
      return false;
    }
  }
  return printer_->close(error);
}

bool SpooledPrinter::flush(std::string& error) {
  spilled_ = true;
  std::string_view bytes(pending_.get(), held_);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(errno, error);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  held_ = 0;
  return true;
}

bool SpooledPrinter::failed(int error_number, std::string& error) const {
  error = name_ + ": " + std::strerror(error_number);
  return false;
}
