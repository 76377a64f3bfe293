#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "reports/printer.h"

// A printer that gathers a report's stream in a temporary file and hands it to
// the real printer only at the close, after the pass over the card file, so
// that no printer, pipe or print queue holds up other programs' writes to the
// card file. At most 2 MiB of it is in memory at a time, which holds any
// report of a full set; only a longer stream goes through the temporary file,
// which has no name: a run that ends or is killed leaves nothing behind.
class SpooledPrinter final : public PrinterDevice {
 public:
  // Makes the temporary file in $TMPDIR (else /tmp) in front of `printer`.
  // Null, with the reason in `error`, when it cannot be made.
  static std::unique_ptr<PrinterDevice> open(std::unique_ptr<PrinterDevice> printer,
                                             std::string& error);
  ~SpooledPrinter() override;
  SpooledPrinter(const SpooledPrinter&) = delete;
  SpooledPrinter& operator=(const SpooledPrinter&) = delete;

  bool send(std::string_view bytes, std::string& error) override;
  // Sends everything gathered to the printer, then closes it; or, for a
  // printer that sends later, hands it the gathered stream and is done.
  bool close(std::string& error) override;

 private:
  SpooledPrinter(std::unique_ptr<PrinterDevice> printer, int fd, std::string name);
  SpooledPrinter(SpooledPrinter&& other) noexcept;  // the gathered stream moves, nothing is copied
  bool flush(std::string& error);
  bool failed(int error_number, std::string& error) const;

  std::unique_ptr<PrinterDevice> printer_;
  int fd_;
  std::string name_;                 // the temporary file in messages
  std::unique_ptr<char[]> pending_;  // sent bytes not yet in the temporary file
  std::size_t held_ = 0;             // how many
  bool spilled_ = false;             // whether any went to the temporary file
};
