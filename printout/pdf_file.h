#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "printout/paper_size.h"

// Where a printer stream comes from: it hands each block of the stream to
// `take`, which returns false to stop, and is false, with the system's reason
// in `error`, when the stream cannot be read to its end.
using StreamBlocks =
    std::function<bool(const std::function<bool(std::string_view)>& take, std::string& error)>;

// A printer stream, read twice: whole, to check it, and then to draw it.
// `reads_again` says whether `blocks` gives the same bytes a second time (a
// file by its name); where it does not (standard input, a pipe), the first
// reading keeps a copy in an unnamed temporary file in $TMPDIR (else /tmp).
struct PrinterStreamInput {
  StreamBlocks blocks;
  bool reads_again = false;
};

// What stopped the PDF of a printer stream: the stream could not be read, it
// is not a printer stream, or the PDF could not be written. Empty when
// nothing did.
struct PdfStop {
  std::string input;
  std::string problem;
  std::string output;
};

// Reads the printer stream to its end and checks it, so that a stream that
// is none is refused before any page is drawn, then writes its PDF, titled
// `title`, into the file at `path`, which it empties first, a page at a time,
// so that only a page is held; then syncs and closes the file, every step
// checked. The drawing takes the bytes that were checked, and stops when they
// do not come again (a file cut short meanwhile). `pages` is the number of
// pages written. False with what stopped it in `stop`.
bool write_pdf_file(const std::filesystem::path& path, const std::string& title,
                    const PaperSize& paper, const PrinterStreamInput& stream, std::size_t& pages,
                    PdfStop& stop);

// True when the file begins as every PDF does.
bool is_pdf(const std::filesystem::path& path);
