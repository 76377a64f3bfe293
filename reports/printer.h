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

  // A printer that sends a report's stream after the report (a print queue's
  // job, once the menu is drawn again) says so; the SpooledPrinter in front of
  // it then hands it, at its close, the whole gathered stream with this
  // printer behind it, to be closed later and elsewhere, instead of sending it.
  virtual bool sends_later() const { return false; }
  virtual void send_later(std::unique_ptr<PrinterDevice> /*stream*/) {}
};

// Opens a printer by its device name ("LPT1:") for one report; `title` names
// the report where the printer keeps a name for what it prints.
class Printers {
 public:
  virtual ~Printers() = default;
  virtual std::unique_ptr<PrinterDevice> open(std::string_view device, std::string_view title,
                                              std::string& error) = 0;
};

// The device "LPT1:" as a file, by default LPT1.PRN in the current folder,
// opened for appending, so that every report adds its pages after what was
// printed before. The file may also be a pipe to a spooler.
class FilePrinters final : public Printers {
 public:
  explicit FilePrinters(std::string path = kDefaultPath) : path_(std::move(path)) {}
  std::unique_ptr<PrinterDevice> open(std::string_view device, std::string_view title,
                                      std::string& error) override;

  static constexpr const char* kDefaultPath = "LPT1.PRN";

 private:
  std::string path_;
};
