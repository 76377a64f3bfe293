#include "reports/printer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

class FilePrinter final : public PrinterDevice {
 public:
  FilePrinter(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}
  ~FilePrinter() override {
    if (file_) std::fclose(file_);
  }
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  bool send(std::string_view bytes, std::string& error) override {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
      error = name_ + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }

  bool close(std::string& error) override {
    std::FILE* f = file_;
    file_ = nullptr;
    if (std::fflush(f) != 0 || std::ferror(f) != 0) {
      error = name_ + ": " + std::strerror(errno);
      std::fclose(f);
      return false;
    }
    if (std::fclose(f) != 0) {
      error = name_ + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }

 private:
  std::FILE* file_;
  std::string name_;
};

}  // namespace

std::string FilePrinters::file_name(std::string_view device) {
  std::string name(device.substr(0, device.find(':')));
  return name + ".PRN";
}

std::unique_ptr<PrinterDevice> FilePrinters::open(std::string_view device, std::string& error) {
  const std::string name = file_name(device);
  const std::string path = folder_ + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) {
    error = name + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<FilePrinter>(f, name);
}
