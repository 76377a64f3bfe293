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
struct InfoFree {
  void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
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
  CupsPrinter(std::shared_ptr<cups_dest_t> dest, std::string name, std::string title,
              std::chrono::seconds patience)
      : dest_(std::move(dest)),
        name_(std::move(name)),
        title_(std::move(title)),
        server_(patience) {}
  ~CupsPrinter() override {
    if (job_id_ != 0 && !server_.gave_up()) {
      cupsCancelDestJob(server_.begin(), dest_.get(), job_id_);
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
    if (cupsFinishDestDocument(server_.begin(), dest_.get(), info_.get()) != IPP_STATUS_OK) {
      return failed(error);
    }
    job_id_ = 0;
    return true;
  }

 private:
  bool start_job(std::string& error) {
    if (!server_.open()) {
      error = name_ + ": " + kNoServer;
      return false;
    }
    info_.reset(cupsCopyDestInfo(server_.begin(), dest_.get()));
    if (!info_) return failed(error);
    int job_id = 0;
    if (cupsCreateDestJob(server_.begin(), dest_.get(), info_.get(), &job_id, title_.c_str(), 0,
                          nullptr) != IPP_STATUS_OK ||
        job_id == 0) {
      return failed(error);
    }
    job_id_ = job_id;
    if (cupsStartDestDocument(server_.begin(), dest_.get(), info_.get(), job_id_, title_.c_str(),
                              CUPS_FORMAT_TEXT, 0, nullptr, 1) != HTTP_STATUS_CONTINUE) {
      return failed(error);
    }
    return true;
  }

  bool failed(std::string& error) const {
    error = name_ + ": " + server_.reason();
    return false;
  }

  std::shared_ptr<cups_dest_t> dest_;
  std::string name_;
  std::string title_;
  ServerConnection server_;
  std::unique_ptr<cups_dinfo_t, InfoFree> info_;
  int job_id_ = 0;
};

// The queue as the server has it, asked for by its name alone: libcups's own
// lookup of a named destination also searches the network, on a connection
// of its own that waits minutes for a server that does not answer. Null when
// the server does not have it or does not answer.
std::shared_ptr<cups_dest_t> find_queue(ServerConnection& server, const std::string& queue) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", queue.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "printer-uri-supported");
  ipp_t* response = cupsDoRequest(server.begin(), request, "/");
  const char* supported =
      ippGetString(ippFindAttribute(response, "printer-uri-supported", IPP_TAG_URI), 0, nullptr);
  std::shared_ptr<cups_dest_t> dest;
  if (!server.gave_up() && cupsLastError() < IPP_STATUS_REDIRECTION_OTHER_SITE &&
      supported != nullptr) {
    cups_dest_t* found = nullptr;
    cupsAddDest(queue.c_str(), nullptr, 0, &found);
    found->num_options =
        cupsAddOption("printer-uri-supported", supported, found->num_options, &found->options);
    dest.reset(found, DestFree());
  }
  ippDelete(response);
  return dest;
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
  std::shared_ptr<cups_dest_t> dest =
      queue.empty() ? std::shared_ptr<cups_dest_t>(
                          cupsGetNamedDest(server.begin(), nullptr, nullptr), DestFree())
                    : find_queue(server, queue);
  if (!dest) {
    const bool not_found = !server.gave_up() && cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
    error = name + ": " +
            (not_found && queue.empty() ? std::string("no default destination") : server.reason());
    return nullptr;
  }
  return std::unique_ptr<CupsPrinters>(new CupsPrinters(std::move(dest), name, patience));
}

std::unique_ptr<PrinterDevice> CupsPrinters::open(std::string_view /*device*/,
                                                  std::string_view title, std::string& /*error*/) {
  return std::make_unique<CupsPrinter>(dest_, name_, std::string(title), patience_);
}
