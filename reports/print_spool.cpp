#include "reports/print_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kGathered = std::size_t{16} * 1024;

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
    : printer_(std::move(printer)), fd_(fd), name_(std::move(name)) {
  pending_.reserve(kGathered);
}

SpooledPrinter::~SpooledPrinter() {
  if (fd_ >= 0) ::close(fd_);
}

bool SpooledPrinter::send(std::string_view bytes, std::string& error) {
  pending_.append(bytes);
  return pending_.size() < kGathered || flush(error);
}

bool SpooledPrinter::close(std::string& error) {
  if (!flush(error)) return false;
  if (::lseek(fd_, 0, SEEK_SET) != 0) return failed(errno, error);
  std::array<char, 65536> chunk{};
  for (;;) {
    const ssize_t n = ::read(fd_, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(errno, error);
    if (n == 0) break;
    if (!printer_->send(std::string_view(chunk.data(), static_cast<std::size_t>(n)), error)) {
      return false;
    }
  }
  return printer_->close(error);
}

bool SpooledPrinter::flush(std::string& error) {
  std::string_view bytes = pending_;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(errno, error);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  pending_.clear();
  return true;
}

bool SpooledPrinter::failed(int error_number, std::string& error) const {
  error = name_ + ": " + std::strerror(error_number);
  return false;
}
