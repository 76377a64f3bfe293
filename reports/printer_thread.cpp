#include "reports/printer_thread.h"

#include <utility>

namespace {

// The printer of one report, in front of the real one. The SpooledPrinter in
// front of it gathers the report's stream and, at its close, hands it over
// whole; the thread then closes it, which sends the stream through this
// printer to the real one. A printer that goes before the hand-over (a report
// that failed or was stopped) sends nothing.
class HandedOver final : public PrinterDevice {
 public:
  HandedOver(BackgroundPrinters& owner, std::unique_ptr<PrinterDevice> printer)
      : owner_(owner), printer_(std::move(printer)) {}

  bool send(std::string_view bytes, std::string& error) override {
    return printer_->send(bytes, error);
  }
  bool close(std::string& error) override { return printer_->close(error); }
  bool sends_later() const override { return !handed_over_; }
  void send_later(std::unique_ptr<PrinterDevice> stream) override {
    handed_over_ = true;
    owner_.start(std::move(stream));
  }

 private:
  BackgroundPrinters& owner_;
  std::unique_ptr<PrinterDevice> printer_;
  bool handed_over_ = false;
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

// The stream is sent and closed in the thread, and dropped there too, so that
// a job that failed is ended where it was made.
void BackgroundPrinters::start(std::unique_ptr<PrinterDevice> stream) {
  if (job_.joinable()) job_.join();
  job_ = std::thread([this, job = std::move(stream)]() mutable {
    std::string error;
    const bool sent = job->close(error);
    job.reset();
    if (sent) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (failure_.empty()) failure_ = std::move(error);
  });
}
