#pragma once

#include <memory>
#include <string>
#include <string_view>

// A printer that bytes are sent to. Failures come back as false with the
// system's reason in `error`.
class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  virtual bool send(std::string_view bytes, std::string& error) = 0;
  virtual bool close(std::string& error) = 0;
};

// Opens a printer by its device name ("LPT1:").
class Printers {
 public:
  virtual ~Printers() = default;
  virtual std::unique_ptr<PrinterDevice> open(std::string_view device, std::string& error) = 0;
};

// The printers of this machine: the device "LPT1:" is the file LPT1.PRN in a
// folder, opened for appending, so that every report adds its pages after what
// was printed before. LPT1.PRN may also be a pipe to a spooler.
class FilePrinters final : public Printers {
 public:
  explicit FilePrinters(std::string folder = ".") : folder_(std::move(folder)) {}
  std::unique_ptr<PrinterDevice> open(std::string_view device, std::string& error) override;

  // The file that a device name is mapped to.
  static std::string file_name(std::string_view device);

 private:
  std::string folder_;
};
