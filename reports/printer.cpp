#include "reports/printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/stop.h"

namespace {

// The lines come some pages at a time from the report's temporary file. A
// printer that goes away without its close (after a failure, or a stop) sends
// nothing more, so a failed or stopped report never waits there, and cuts a
// file back to its length before the report, so that the file never ends in
// part of a report (a full disk, the size limit of `ulimit -f`).
class FilePrinter final : public PrinterDevice {
 public:
  FilePrinter(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
    struct stat st {};
    if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) length_before_ = st.st_size;
  }
  ~FilePrinter() override {
    if (fd_ < 0) return;
    if (written_ && length_before_ >= 0) {
      while (ftruncate(fd_, length_before_) != 0 && errno == EINTR) {
      }
    }
    ::close(fd_);
  }
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  // A write that a signal breaks off is tried again, unless a stop has been
  // asked for: then nothing more is written.
  bool send(std::string_view bytes, std::string& error) override {
    while (!bytes.empty()) {
      if (stop::requested() != 0) return failed(EINTR, error);
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return failed(errno, error);
      written_ = written_ || n > 0;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  bool close(std::string& error) override {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || failed(errno, error);
  }

 private:
  bool failed(int error_number, std::string& error) const {
    error = name_ + ": " + std::strerror(error_number);
    return false;
  }

  int fd_;
  std::string name_;
  off_t length_before_ = -1;  // of a plain file; a pipe or a device cannot be cut
  bool written_ = false;
};

}  // namespace

// The open does not wait: a pipe that no program reads fails at once ("No
// such device or address"). The writes then wait as they would on a printer.
std::unique_ptr<PrinterDevice> FilePrinters::open(std::string_view /*device*/,
                                                  std::string_view /*title*/, std::string& error) {
  const int fd =
      ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  const int flags = fd < 0 ? -1 : fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = path_ + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  return std::make_unique<FilePrinter>(fd, path_);
}
