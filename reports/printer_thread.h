#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "reports/printer.h"

// Printers whose reports are sent after the report has gone back to the menu
// (a print queue, where making and sending the job takes longer than the
// report): the SpooledPrinter in front of each printer gathers the report's
// stream and, at its close, hands it to the one thread of this object, which
// sends it to the printer of `printers` and closes that. One job is in flight
// at a time. A job's failure is kept, never taken for success: the next open
// waits for the job in flight and fails with it (so the next report ends the
// run with it, as its own failure would), failure_so_far() gives it between
// programs without waiting, and finish() waits for the last job at the end.
class BackgroundPrinters final : public Printers {
 public:
  explicit BackgroundPrinters(std::unique_ptr<Printers> printers);
  ~BackgroundPrinters() override;  // waits for the job in flight
  BackgroundPrinters(const BackgroundPrinters&) = delete;
  BackgroundPrinters& operator=(const BackgroundPrinters&) = delete;

  std::unique_ptr<PrinterDevice> open(std::string_view device, std::string_view title,
                                      std::string& error) override;
  // False, with its reason, once a job has failed; true while none has, a job
  // in flight included.
  bool failure_so_far(std::string& error);
  // Waits for the job in flight; false with the reason of a job that failed.
  bool finish(std::string& error);

  // Takes the gathered stream of a report at its close and starts sending it,
  // once the job before it is done.
  void start(std::unique_ptr<PrinterDevice> stream);

 private:
  std::unique_ptr<Printers> printers_;
  std::mutex mutex_;
  std::string failure_;  // guarded by mutex_: the reason of the job that failed
  std::thread job_;      // the job in flight; joined before the next starts and when this goes
};
