#pragma once

#include <memory>
#include <string>

#include "printout/paper_size.h"
#include "printout/printer_stream.h"

// The library that draws the PDF, cairo, is not linked with the program but
// loaded when the first PDF is made (cairo_library.h), so that only
// the commands that make one map it and the libraries under it. False, with
// the reason in `error`, when it cannot be loaded; a PrintoutPdf then writes
// nothing and gives that reason.
bool load_pdf_library(std::string& error);

// The PDF of a printout, written to `fd` a page at a time: one page of
// `paper` for each printed page, its 66 lines of 80 columns in a monospaced
// font, filling a US-letter page inside half-inch margins, and any other
// paper as far as those margins let them at the same proportions, centred. Every write is checked;
// false with the reason in `error`, and then nothing more is written. The descriptor stays open,
// and must outlive the PrintoutPdf.
class PrintoutPdf {
 public:
  PrintoutPdf(const std::string& title, const PaperSize& paper, int fd);
  ~PrintoutPdf();
  PrintoutPdf(const PrintoutPdf&) = delete;
  PrintoutPdf& operator=(const PrintoutPdf&) = delete;

  bool add_page(const PrintedPage& page, std::string& error);
  // Writes the end of the PDF.
  bool finish(std::string& error);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Writes the PDF of a whole printout to `fd`, as PrintoutPdf does.
bool write_printout_pdf(const Printout& printout, const std::string& title, const PaperSize& paper,
                        int fd, std::string& error);
