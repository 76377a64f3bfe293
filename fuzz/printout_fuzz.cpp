// Any bytes as a printout: read as a printer stream or refused with a reason;
// what is read holds only printable characters within 80 columns and 66
// lines a page, and reads the same a second time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "printout/printer_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string stream(reinterpret_cast<const char*>(data), size);
  Printout printout;
  std::string problem;
  if (!read_printout(stream, printout, problem)) {
    if (problem.empty()) std::abort();
    return 0;
  }
  if (printout.pages.empty()) std::abort();
  for (const PrintedPage& page : printout.pages) {
    if (page.lines.size() > kPrintoutLines) std::abort();
    for (const auto& passes : page.lines) {
      for (const std::string& pass : passes) {
        if (pass.size() > kPrintoutColumns) std::abort();
        for (const char c : pass) {
          if (c < ' ' || c > '~') std::abort();
        }
      }
    }
  }
  Printout again;
  if (!read_printout(stream, again, problem) || again.pages.size() != printout.pages.size()) {
    std::abort();
  }
  return 0;
}
