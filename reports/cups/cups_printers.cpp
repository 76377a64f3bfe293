#include "reports/cups/cups_printers.h"

#include <cups/cups.h>

#include <cerrno>
#include <cstring>

#include "shell/stop.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait for the server looks at the stop flag and the clock.
constexpr double kLookSeconds = 0.2;

struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
struct DestFree {
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};

// A connection to the print server on which every exchange, begun by begin(),
// gives up once the server has kept it waiting for the patience, or a stop is
// asked for; reason() then says which, where libcups would keep an unrelated
// reason (or "Success") of its own.
class ServerConnection {
 public:
  explicit ServerConnection(std::chrono::seconds patience) : patience_(patience) {}
  ServerConnection(const ServerConnection&) = delete;  // libcups keeps its address
  ServerConnection& operator=(const ServerConnection&) = delete;

  bool open() {
    const int milliseconds = static_cast<int>(patience_.count() * 1000);
    http_.reset(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                             milliseconds, nullptr));
    if (http_) httpSetTimeout(http_.get(), kLookSeconds, keep_waiting, this);
    return http_ != nullptr;
  }
  http_t* begin() {
    deadline_ = Clock::now() + patience_;
    return http_.get();
  }
  bool gave_up() const { return gave_up_ || stop::requested() != 0; }

  std::string reason() const {
    if (stop::requested() != 0) return std::strerror(EINTR);
    if (gave_up_) {
      return "the print server did not answer for " + std::to_string(patience_.count()) +
             " seconds";
    }
    if (cupsLastError() >= IPP_STATUS_REDIRECTION_OTHER_SITE) return cupsLastErrorString();
    if (http_ && httpError(http_.get()) != 0) return std::strerror(httpError(http_.get()));
    return "the print server broke off the exchange";
  }

 private:
  // Called by libcups each kLookSeconds that the server keeps it waiting; 0 gives up.
  static int keep_waiting(http_t* /*http*/, void* connection) {
    ServerConnection& c = *static_cast<ServerConnection*>(connection);
    if (stop::requested() != 0) return 0;
    if (Clock::now() >= c.deadline_) c.gave_up_ = true;
    return c.gave_up_ ? 0 : 1;
  }

  std::chrono::seconds patience_;
  std::unique_ptr<http_t, HttpClose> http_;
  Clock::time_point deadline_{};
  bool gave_up_ = false;
};

// libcups keeps no reason of its own for a failed connection.
constexpr const char* kNoServer = "no print server answers there";

// The job, made on a connection of its own at the first bytes sent (the one
// that found the queue is not kept through the run) and finished at the close.
// A printer dropped without its close (a failure) cancels a job it had begun,
// so that a report cut short is never printed as if whole; after a stop, or a
// server that did not answer, the connection is closed at once, which ends
// the job unfinished.
class CupsPrinter final : public PrinterDevice {
 public:
  CupsPrinter(std::string queue, std::string name, std::string title, std::chrono::seconds patience)
      : queue_(std::move(queue)),
        name_(std::move(name)),
        title_(std::move(title)),
        server_(patience) {}
  ~CupsPrinter() override {
    if (job_id_ != 0 && !server_.gave_up()) {
      cupsCancelJob2(server_.begin(), queue_.c_str(), job_id_, 0);
    }
  }
  CupsPrinter(const CupsPrinter&) = delete;
  CupsPrinter& operator=(const CupsPrinter&) = delete;

  bool send(std::string_view bytes, std::string& error) override {
    if (job_id_ == 0 && !start_job(error)) return false;
    if (cupsWriteRequestData(server_.begin(), bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
      return failed(error);
    }
    return true;
  }

  bool close(std::string& error) override {
    if (job_id_ == 0 && !start_job(error)) return false;
    if (cupsFinishDocument(server_.begin(), queue_.c_str()) != IPP_STATUS_OK) return failed(error);
    job_id_ = 0;
    return true;
  }

 private:
  bool start_job(std::string& error) {
    if (!server_.open()) {
      error = name_ + ": " + kNoServer;
      return false;
    }
    const int job_id = cupsCreateJob(server_.begin(), queue_.c_str(), title_.c_str(), 0, nullptr);
    if (job_id == 0) return failed(error);
    job_id_ = job_id;
    if (cupsStartDocument(server_.begin(), queue_.c_str(), job_id_, title_.c_str(),
                          CUPS_FORMAT_TEXT, 1) != HTTP_STATUS_CONTINUE) {
      return failed(error);
    }
    return true;
  }

  bool failed(std::string& error) const {
    error = name_ + ": " + server_.reason();
    return false;
  }

  std::string queue_;
  std::string name_;
  std::string title_;
  ServerConnection server_;
  int job_id_ = 0;
};

// Whether the server has the queue: its name asked for alone. (Looking a
// named destination up in libcups also searches the network with waits of
// its own when the server does not answer.)
bool has_queue(ServerConnection& server, const std::string& queue) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", queue.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "printer-name");
  ippDelete(cupsDoRequest(server.begin(), request, "/"));
  return !server.gave_up() && cupsLastError() < IPP_STATUS_REDIRECTION_OTHER_SITE;
}

}  // namespace

std::unique_ptr<CupsPrinters> CupsPrinters::find(const std::string& queue,
                                                 std::chrono::seconds patience,
                                                 std::string& error) {
  const std::string name =
      (queue.empty() ? std::string("lp") : "lp:" + queue) + " on " + cupsServer();
  ServerConnection server(patience);
  if (!server.open()) {
    error = name + ": " + kNoServer;
    return nullptr;
  }
  if (!queue.empty()) {
    if (!has_queue(server, queue)) {
      error = name + ": " + server.reason();
      return nullptr;
    }
    return std::unique_ptr<CupsPrinters>(new CupsPrinters(queue, name, patience));
  }
  const std::unique_ptr<cups_dest_t, DestFree> dest(
      cupsGetNamedDest(server.begin(), nullptr, nullptr));
  if (!dest) {
    error = name + ": " +
            (!server.gave_up() && cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND
                 ? "no default destination"
                 : server.reason());
    return nullptr;
  }
  return std::unique_ptr<CupsPrinters>(new CupsPrinters(dest->name, name, patience));
}

std::unique_ptr<PrinterDevice> CupsPrinters::open(std::string_view /*device*/,
                                                  std::string_view title, std::string& /*error*/) {
  return std::make_unique<CupsPrinter>(queue_, name_, std::string(title), patience_);
}
