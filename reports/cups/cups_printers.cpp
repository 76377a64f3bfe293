#include "reports/cups/cups_printers.h"

#include <cups/cups.h>

#include <cerrno>
#include <cstring>

#include "shell/stop.h"

namespace {

// The waits for the server are looked at every second: a stop asked for ends
// them, and so does a server that has said nothing for this long.
constexpr int kPatienceSeconds = 30;
constexpr int kConnectMilliseconds = 10000;

struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
struct DestFree {
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct InfoFree {
  void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};

std::unique_ptr<http_t, HttpClose> connect() {
  return std::unique_ptr<http_t, HttpClose>(httpConnect2(cupsServer(), ippPort(), nullptr,
                                                         AF_UNSPEC, cupsEncryption(), 1,
                                                         kConnectMilliseconds, nullptr));
}

// libcups keeps no reason of its own for a failed connection.
constexpr const char* kNoServer = "no print server answers there";

// Called by libcups each second that the server keeps it waiting; 0 gives up.
int keep_waiting(http_t* /*http*/, void* waited) {
  int& seconds = *static_cast<int*>(waited);
  return stop::requested() == 0 && ++seconds < kPatienceSeconds ? 1 : 0;
}

// The job, made on a connection of its own at the first bytes sent (the one
// that found the queue is not kept through the pass, which may take minutes)
// and finished at the close. A printer dropped without its close (a failure,
// a stop) cancels a job it had begun, so that a report cut short is never
// printed as if whole.
class CupsPrinter final : public PrinterDevice {
 public:
  CupsPrinter(std::unique_ptr<cups_dest_t, DestFree> dest, std::string name, std::string title)
      : dest_(std::move(dest)), name_(std::move(name)), title_(std::move(title)) {}
  ~CupsPrinter() override {
    if (job_id_ != 0) cupsCancelDestJob(http_.get(), dest_.get(), job_id_);
  }
  CupsPrinter(const CupsPrinter&) = delete;
  CupsPrinter& operator=(const CupsPrinter&) = delete;

  bool send(std::string_view bytes, std::string& error) override {
    if (job_id_ == 0 && !start_job(error)) return false;
    waited_ = 0;
    if (cupsWriteRequestData(http_.get(), bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
      return failed(error);
    }
    return true;
  }

  bool close(std::string& error) override {
    if (job_id_ == 0 && !start_job(error)) return false;
    waited_ = 0;
    if (cupsFinishDestDocument(http_.get(), dest_.get(), info_.get()) != IPP_STATUS_OK) {
      return failed(error);
    }
    job_id_ = 0;
    return true;
  }

 private:
  bool start_job(std::string& error) {
    http_ = connect();
    if (!http_) {
      error = name_ + ": " + kNoServer;
      return false;
    }
    httpSetTimeout(http_.get(), 1.0, keep_waiting, &waited_);
    info_.reset(cupsCopyDestInfo(http_.get(), dest_.get()));
    if (!info_) return failed(error);
    int job_id = 0;
    if (cupsCreateDestJob(http_.get(), dest_.get(), info_.get(), &job_id, title_.c_str(), 0,
                          nullptr) != IPP_STATUS_OK ||
        job_id == 0) {
      return failed(error);
    }
    job_id_ = job_id;
    if (cupsStartDestDocument(http_.get(), dest_.get(), info_.get(), job_id_, title_.c_str(),
                              CUPS_FORMAT_TEXT, 0, nullptr, 1) != HTTP_STATUS_CONTINUE) {
      return failed(error);
    }
    return true;
  }

  bool failed(std::string& error) const {
    error = name_ + ": " + (stop::requested() != 0 ? std::strerror(EINTR) : cupsLastErrorString());
    return false;
  }

  std::unique_ptr<cups_dest_t, DestFree> dest_;
  std::unique_ptr<http_t, HttpClose> http_;
  std::unique_ptr<cups_dinfo_t, InfoFree> info_;
  std::string name_;
  std::string title_;
  int job_id_ = 0;
  int waited_ = 0;
};

}  // namespace

// The destination in messages: "lp:QUEUE on SERVER", or "lp" for the default.
std::unique_ptr<PrinterDevice> CupsPrinters::open(std::string_view /*device*/,
                                                  std::string_view title, std::string& error) {
  const std::string name =
      (queue_.empty() ? std::string("lp") : "lp:" + queue_) + " on " + cupsServer();
  const std::unique_ptr<http_t, HttpClose> http = connect();
  if (!http) {
    error = name + ": " + kNoServer;
    return nullptr;
  }
  std::unique_ptr<cups_dest_t, DestFree> dest(
      cupsGetNamedDest(http.get(), queue_.empty() ? nullptr : queue_.c_str(), nullptr));
  if (!dest) {
    error =
        name + ": " +
        (queue_.empty() && cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND ? "no default destination"
                                                                         : cupsLastErrorString());
    return nullptr;
  }
  return std::make_unique<CupsPrinter>(std::move(dest), name, std::string(title));
}
