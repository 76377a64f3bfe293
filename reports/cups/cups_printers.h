#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "reports/printer.h"

// The device "LPT1:" as a print queue of the CUPS server, found as every CUPS
// client finds it (CUPS_SERVER, client.conf). Each report is one job: its byte
// stream unchanged as text/plain, its title the job's name. The only code that
// speaks to libcups.
class CupsPrinters final : public Printers {
 public:
  // An empty `queue` is the default destination, as lp(1) chooses it.
  explicit CupsPrinters(std::string queue) : queue_(std::move(queue)) {}

  // Finds the queue; the job is made when the report's stream is sent.
  std::unique_ptr<PrinterDevice> open(std::string_view device, std::string_view title,
                                      std::string& error) override;

 private:
  std::string queue_;
};
