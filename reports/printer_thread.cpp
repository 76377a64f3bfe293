#include "reports/printer_thread.h"

#include <utility>

#include "reports/print_spool.h"

namespace {

// What a report prints on: the stream gathered in a SpooledPrinter in front
// of the real printer, and at the close given to the thread. A printer that
// goes without its close (a report that failed or was stopped) sends nothing.
class HandedOver final : public PrinterDevice {
 public:
  HandedOver(BackgroundPrinters& owner, std::unique_ptr<PrinterDevice> gathered)
      : owner_(owner), gathered_(std::move(gathered)) {}

  bool send(std::string_view bytes, std::string& error) override {
    return gathered_->send(bytes, error);
  }
  bool close(std::string& /*error*/) override {
    owner_.start(std::move(gathered_));
    return true;
  }

 private:
  BackgroundPrinters& owner_;
  std::unique_ptr<PrinterDevice> gathered_;
};

}  // namespace

BackgroundPrinters::BackgroundPrinters(std::unique_ptr<Printers> printers)
    : printers_(std::move(printers)) {}

BackgroundPrinters::~BackgroundPrinters() {
  if (job_.joinable()) job_.join();
}

std::unique_ptr<PrinterDevice> BackgroundPrinters::open(std::string_view device,
                                                        std::string_view title,
                                                        std::string& error) {
  if (!finish(error)) return nullptr;
  std::unique_ptr<PrinterDevice> printer = printers_->open(device, title, error);
  if (printer) printer = SpooledPrinter::open(std::move(printer), error);
  if (!printer) return nullptr;
  return std::make_unique<HandedOver>(*this, std::move(printer));
}

bool BackgroundPrinters::failure_so_far(std::string& error) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (failure_.empty()) return true;
  error = failure_;
  return false;
}

bool BackgroundPrinters::finish(std::string& error) {
  if (job_.joinable()) job_.join();
  return failure_so_far(error);
}

// The gathered stream goes to the printer and is closed in the thread, and
// dropped there too, so that a job that failed is ended where it was made.
void BackgroundPrinters::start(std::unique_ptr<PrinterDevice> gathered) {
  if (job_.joinable()) job_.join();
  job_ = std::thread([this, job = std::move(gathered)]() mutable {
    std::string error;
    const bool sent = job->close(error);
    job.reset();
    if (sent) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (failure_.empty()) failure_ = std::move(error);
  });
}
