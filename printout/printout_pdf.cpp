#include "printout/printout_pdf.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "printout/cairo_library.h"

namespace {

// The lines and columns as they fill a US-letter page inside half-inch
// margins, in points (1/72 inch); on any other paper they are scaled alike
// to fill it as far as its margins let them, and centred.
constexpr double kMargin = 36;
constexpr double kLetterColumnWidth = 6.75;
constexpr double kLetterLineHeight = (792 - 2 * kMargin) / kPrintoutLines;
constexpr double kLetterWidth = kLetterColumnWidth * kPrintoutColumns;
constexpr double kLetterHeight = kLetterLineHeight * kPrintoutLines;

// Where cairo writes the PDF: the descriptor, and the first failure.
struct Sink {
  int fd = -1;
  int error = 0;
};

cairo_status_t write_to_sink(void* closure, const unsigned char* data, unsigned int length) {
  Sink& sink = *static_cast<Sink*>(closure);
  while (length > 0 && sink.error == 0) {
    const ssize_t n = ::write(sink.fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      sink.error = errno;
      break;
    }
    data += n;
    length -= static_cast<unsigned int>(n);
  }
  return sink.error == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// Where the lines and columns fall on a sheet of paper.
struct PageLayout {
  double left = 0;
  double top = 0;
  double column_width = 0;
  double line_height = 0;

  explicit PageLayout(const PaperSize& paper) {
    const double scale = std::min((paper.width - 2 * kMargin) / kLetterWidth,
                                  (paper.height - 2 * kMargin) / kLetterHeight);
    column_width = kLetterColumnWidth * scale;
    line_height = kLetterLineHeight * scale;
    left = (paper.width - kLetterWidth * scale) / 2;
    top = (paper.height - kLetterHeight * scale) / 2;
  }
};

// Each run of characters of a pass is drawn where its first column is; the
// font's size makes its advance one column, so the others fall in place.
void draw_page(cairo_t* cr, const PageLayout& at, const PrintedPage& page) {
  for (std::size_t line = 0; line < page.lines.size(); ++line) {
    const double baseline = at.top + (static_cast<double>(line) + 0.8) * at.line_height;
    for (const std::string& pass : page.lines[line]) {
      std::size_t from = 0;
      while ((from = pass.find_first_not_of(' ', from)) != std::string::npos) {
        const std::size_t end = std::min(pass.find(' ', from), pass.size());
        cairo().move_to(cr, at.left + static_cast<double>(from) * at.column_width, baseline);
        cairo().show_text(cr, pass.substr(from, end - from).c_str());
        from = end;
      }
    }
  }
}

}  // namespace

struct PrintoutPdf::Impl {
  explicit Impl(const PaperSize& paper) : layout(paper) {}

  PageLayout layout;
  Sink sink;  // before the surface, which writes into it until it goes
  std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy> surface;
  std::unique_ptr<cairo_t, CairoContextDestroy> cr;
  std::string load_error;  // cairo could not be loaded
  bool failed = false;

  // The first failure of a write or of cairo, once; false when there is one.
  bool ok(std::string& error) {
    if (!load_error.empty()) {
      error = load_error;
    } else if (sink.error != 0) {
      error = std::strerror(sink.error);
    } else if (cr && cairo().status(cr.get()) != CAIRO_STATUS_SUCCESS) {
      error = cairo().status_to_string(cairo().status(cr.get()));
    } else if (const cairo_status_t s = cairo().surface_status(surface.get());
               s != CAIRO_STATUS_SUCCESS) {
      error = cairo().status_to_string(s);
    } else {
      return true;
    }
    failed = true;
    return false;
  }
};

PrintoutPdf::PrintoutPdf(const std::string& title, const PaperSize& paper, int fd)
    : impl_(std::make_unique<Impl>(paper)) {
  impl_->sink.fd = fd;
  if (!load_cairo(impl_->load_error)) return;
  impl_->surface.reset(cairo().pdf_surface_create_for_stream(write_to_sink, &impl_->sink,
                                                             paper.width, paper.height));
  cairo().pdf_surface_set_metadata(impl_->surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo().pdf_surface_set_metadata(impl_->surface.get(), CAIRO_PDF_METADATA_CREATOR,
                                   "vurn-cardfile");
  impl_->cr.reset(cairo().create(impl_->surface.get()));
  cairo_t* cr = impl_->cr.get();
  cairo().select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo().set_font_size(cr, 1);
  cairo_text_extents_t one{};
  cairo().text_extents(cr, "0", &one);
  cairo().set_font_size(cr, one.x_advance > 0 ? impl_->layout.column_width / one.x_advance : 11);
  cairo().set_source_rgb(cr, 0, 0, 0);
}

// A PDF that was not finished (its stream refused, say) is never used: it
// goes without its end, and writes nothing more.
PrintoutPdf::~PrintoutPdf() {
  impl_->sink.error = impl_->sink.error != 0 ? impl_->sink.error : ECANCELED;
}

bool PrintoutPdf::add_page(const PrintedPage& page, std::string& error) {
  if (impl_->failed || !impl_->ok(error)) return false;
  draw_page(impl_->cr.get(), impl_->layout, page);
  cairo().show_page(impl_->cr.get());
  return impl_->ok(error);
}

bool PrintoutPdf::finish(std::string& error) {
  if (impl_->failed || !impl_->ok(error)) return false;
  impl_->cr.reset();
  cairo().surface_finish(impl_->surface.get());
  return impl_->ok(error);
}

bool write_printout_pdf(const Printout& printout, const std::string& title, const PaperSize& paper,
                        int fd, std::string& error) {
  PrintoutPdf pdf(title, paper, fd);
  for (const PrintedPage& page : printout.pages) {
    if (!pdf.add_page(page, error)) return false;
  }
  return pdf.finish(error);
}

bool load_pdf_library(std::string& error) { return load_cairo(error); }
