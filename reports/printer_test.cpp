#include "reports/printer.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/file_size_limit.h"
#include "testing/test_folder.h"

// A report that cannot be appended whole leaves the printer file as it was
// before it: a full disk never leaves a report cut in the middle of a line.
TEST(FilePrinter, AnAppendIsWholeOrNothing) {
  TestFolder folder;
  const std::string before(1000, 'x');
  folder.write("LPT1.PRN", before);
  FilePrinters printers((folder / "LPT1.PRN").string());
  const std::string line = "\n  1   Bob         Player001\r";
  std::string error;
  {
    std::unique_ptr<PrinterDevice> printer = printers.open("LPT1: ", "", error);
    ASSERT_NE(printer, nullptr) << error;
    ASSERT_TRUE(printer->send(line, error)) << error;
    ASSERT_TRUE(printer->close(error)) << error;
  }
  EXPECT_EQ(folder.read("LPT1.PRN"), before + line);
  {
    const FileSizeLimit full(before.size() + line.size() + 100);
    std::unique_ptr<PrinterDevice> printer = printers.open("LPT1: ", "", error);
    ASSERT_NE(printer, nullptr) << error;
    bool sent = true;
    for (int i = 0; i < 10 && sent; ++i) sent = printer->send(line, error);
    EXPECT_FALSE(sent);
    EXPECT_NE(error.find("LPT1.PRN: File too large"), std::string::npos) << error;
  }  // the report run drops a printer that failed
  EXPECT_EQ(folder.read("LPT1.PRN"), before + line);
}
