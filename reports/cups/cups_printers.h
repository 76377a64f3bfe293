#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "reports/printer.h"

struct cups_dest_s;  // libcups's destination, known only to the source

// The device "LPT1:" as a print queue of the CUPS server, found as every CUPS
// client finds it (CUPS_SERVER, client.conf). Each report is one job: its byte
// stream unchanged as text/plain, its title the job's name. Every exchange
// with the server (the lookup, making the job, sending it, closing it) gives
// up when the server has not answered within the patience, and at once when a
// stop is asked for. The only code that speaks to libcups.
class CupsPrinters final : public Printers {
 public:
  static constexpr std::chrono::seconds kMostPatience{30};

  // Looks the queue up once, before the run: an empty `queue` is the default
  // destination, as lp(1) chooses it. Null, with the destination and the
  // reason in `error`, when the server has no such queue or does not answer.
  static std::unique_ptr<CupsPrinters> find(const std::string& queue, std::chrono::seconds patience,
                                            std::string& error);

  // The job is made when the report's stream is sent.
  std::unique_ptr<PrinterDevice> open(std::string_view device, std::string_view title,
                                      std::string& error) override;

 private:
  CupsPrinters(std::shared_ptr<cups_dest_s> dest, std::string name, std::chrono::seconds patience)
      : dest_(std::move(dest)), name_(std::move(name)), patience_(patience) {}

  std::shared_ptr<cups_dest_s> dest_;  // the queue found: for "lp", the server's default
  std::string name_;  // the destination in messages: "lp:QUEUE on SERVER", or "lp on SERVER"
  std::chrono::seconds patience_;
};
