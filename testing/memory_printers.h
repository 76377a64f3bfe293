#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "reports/printer.h"

// Printers for tests: everything sent is kept in `printed`; a test can make the
// open or the next send fail.
class MemoryPrinters final : public Printers {
 public:
  std::unique_ptr<PrinterDevice> open(std::string_view device, std::string_view title,
                                      std::string& error) override;

  std::string printed;
  std::string title;  // of the last report opened
  bool fail_open = false;
  bool fail_send = false;
};

// Throws printed bytes away, for benchmarks.
class DiscardingPrinters final : public Printers {
 public:
  std::unique_ptr<PrinterDevice> open(std::string_view device, std::string_view title,
                                      std::string& error) override;
  std::size_t bytes = 0;
};
