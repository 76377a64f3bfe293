#include "reports/printer_thread.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include "reports/print_spool.h"

namespace {

// A queue whose jobs keep their bytes, wait at their close until the test
// lets them go, and then succeed or fail as the test says.
struct HeldQueue final : Printers {
  struct Job final : PrinterDevice {
    explicit Job(HeldQueue& queue) : queue_(queue) {}
    bool send(std::string_view bytes, std::string& /*error*/) override {
      queue_.received += bytes;
      return true;
    }
    bool close(std::string& error) override {
      queue_.go.get_future().wait();
      if (queue_.refuse.empty()) return true;
      error = queue_.refuse;
      return false;
    }
    HeldQueue& queue_;
  };
  std::unique_ptr<PrinterDevice> open(std::string_view /*device*/, std::string_view /*title*/,
                                      std::string& /*error*/) override {
    go = std::promise<void>();
    return std::make_unique<Job>(*this);
  }

  std::string received;
  std::string refuse;  // the reason a job fails with, or empty
  std::promise<void> go;
};

// A report's printer as the report run makes it: the spool in front of the
// printer of `printers`.
std::unique_ptr<PrinterDevice> report_printer(Printers& printers) {
  std::string error;
  return SpooledPrinter::open(printers.open("LPT1: ", "t", error), error);
}

}  // namespace

// The report's close hands its stream over and returns before the job is
// sent; a job that fails is kept and given by every later question, and the
// next report's printer is not opened.
TEST(BackgroundPrinters, TheJobIsSentAfterTheCloseAndItsFailureIsKept) {
  auto owned = std::make_unique<HeldQueue>();
  HeldQueue& queue = *owned;
  BackgroundPrinters printers(std::move(owned));
  std::string error;
  for (const std::string refuse : {"", "lp:closed on s: Destination \"closed\" is not accepting"}) {
    queue.refuse = refuse;
    std::unique_ptr<PrinterDevice> printer = report_printer(printers);
    ASSERT_NE(printer, nullptr);
    ASSERT_TRUE(printer->send("\fPAGE\r", error));
    ASSERT_TRUE(printer->close(error));
    printer.reset();
    EXPECT_TRUE(printers.failure_so_far(error)) << "the job in flight has not failed yet";
    queue.go.set_value();
    EXPECT_EQ(printers.finish(error), refuse.empty());
  }
  EXPECT_EQ(error, queue.refuse);
  EXPECT_EQ(queue.received, "\fPAGE\r\fPAGE\r");
  error.clear();
  EXPECT_FALSE(printers.failure_so_far(error));
  EXPECT_EQ(error, queue.refuse);
  error.clear();
  EXPECT_EQ(printers.open("LPT1: ", "t", error), nullptr);
  EXPECT_EQ(error, queue.refuse);
}

// A report that goes without its close (it failed, or was stopped) sends nothing.
TEST(BackgroundPrinters, AReportCutShortSendsNothing) {
  auto owned = std::make_unique<HeldQueue>();
  HeldQueue& queue = *owned;
  BackgroundPrinters printers(std::move(owned));
  std::string error;
  std::unique_ptr<PrinterDevice> printer = report_printer(printers);
  ASSERT_TRUE(printer->send("\fPAGE\r", error));
  printer.reset();
  EXPECT_TRUE(printers.finish(error));
  EXPECT_EQ(queue.received, "");
}
