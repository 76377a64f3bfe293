#include "reports/print_spool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A printer that keeps what it gets and says when it got it.
struct KeepingPrinter final : PrinterDevice {
  explicit KeepingPrinter(std::string& printed, bool& closed)
      : printed_(printed), closed_(closed) {}
  bool send(std::string_view bytes, std::string& /*error*/) override {
    printed_ += bytes;
    return true;
  }
  bool close(std::string& /*error*/) override {
    closed_ = true;
    return true;
  }
  std::string& printed_;
  bool& closed_;
};

// Streams of every length class: none, one that stays in memory, one exactly
// the size of the memory piece and longer ones that go through the temporary
// file, sent in pieces of uneven sizes; the printer gets every byte in order,
// and only at the close.
TEST(SpooledPrinterTest, ThePrinterGetsTheWholeStreamOnlyAtTheClose) {
  constexpr std::size_t kPiece = std::size_t{2048} * 1024;
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{80}, kPiece - 1, kPiece, kPiece + 1, 3 * kPiece + 12345}) {
    std::string stream(size, ' ');
    for (std::size_t i = 0; i < size; ++i)
      stream[i] = static_cast<char>('a' + (i * 7 + i / 977) % 26);
    std::string printed;
    bool closed = false;
    std::string error;
    std::unique_ptr<PrinterDevice> spool =
        SpooledPrinter::open(std::make_unique<KeepingPrinter>(printed, closed), error);
    ASSERT_NE(spool, nullptr) << error;
    for (std::size_t at = 0, n = 1; at < size; at += n, n = n * 3 % 100003 + 1) {
      ASSERT_TRUE(spool->send(std::string_view(stream).substr(at, n), error)) << error;
    }
    EXPECT_TRUE(printed.empty()) << size;
    ASSERT_TRUE(spool->close(error)) << error;
    EXPECT_TRUE(closed) << size;
    EXPECT_EQ(printed.size(), size);
    EXPECT_TRUE(printed == stream) << size;
  }
}

}  // namespace
