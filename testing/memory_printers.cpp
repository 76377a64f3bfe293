/*
 * Stands in for real printers in two ways: one keeps the bytes sent, the other only counts them.
 * Each open returns a small device that writes its results back into the object that opened it, so
 * that object must outlive its devices.
 */
#include "testing/memory_printers.h"

namespace {

class MemoryPrinter final : public PrinterDevice {
 public:
  explicit MemoryPrinter(MemoryPrinters& owner) : owner_(owner) {}
  bool send(std::string_view bytes, std::string& error) override {
    // Read at every send, so a test can set it halfway through a report; a failed send adds
    // nothing to the output.
    if (owner_.fail_send) {
      error = "LPT1.PRN: No space left on device";
      return false;
    }
    owner_.printed += bytes;
    return true;
  }
  bool close(std::string& /*error*/) override { return true; }

 private:
  MemoryPrinters& owner_;
};

class DiscardingPrinter final : public PrinterDevice {
 public:
  explicit DiscardingPrinter(std::size_t& bytes) : bytes_(bytes) {}
  bool send(std::string_view bytes, std::string& /*error*/) override {
    bytes_ += bytes.size();
    return true;
  }
  bool close(std::string& /*error*/) override { return true; }

 private:
  std::size_t& bytes_;
};

}  // namespace

std::unique_ptr<PrinterDevice> MemoryPrinters::open(std::string_view /*device*/,
                                                    std::string_view report_title,
                                                    std::string& error) {
  // Set before the failure check, so a refused open still records its title. Output from earlier
  // reports is not cleared.
  title = report_title;
  if (fail_open) {
    error = "LPT1.PRN: Permission denied";
    return nullptr;
  }
  return std::make_unique<MemoryPrinter>(*this);
}

std::unique_ptr<PrinterDevice> DiscardingPrinters::open(std::string_view /*device*/,
                                                        std::string_view /*title*/,
                                                        std::string& /*error*/) {
  return std::make_unique<DiscardingPrinter>(bytes);
}
