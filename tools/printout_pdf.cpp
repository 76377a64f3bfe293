#include "tools/printout_pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The lines and columns as they fill a US-letter page inside half-inch
// margins, in points (1/72 inch); on any other paper they are scaled alike
// to fill it as far as its margins let them, and centred.
constexpr double kMargin = 36;
constexpr double kLetterColumnWidth = 6.75;
constexpr double kLetterLineHeight = (792 - 2 * kMargin) / kPrintoutLines;
constexpr double kLetterWidth = kLetterColumnWidth * kPrintoutColumns;
constexpr double kLetterHeight = kLetterLineHeight * kPrintoutLines;

std::string byte_text(unsigned char byte) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "0x%02X", byte);
  return text.data();
}

bool printed_anything(const PrintedPage& page) { return !page.lines.empty(); }

// Puts a character at a line and column of the page, over what is there.
void print_at(PrintedPage& page, std::size_t line, std::size_t column, char c) {
  if (page.lines.size() <= line) page.lines.resize(line + 1);
  std::vector<std::string>& passes = page.lines[line];
  for (std::string& pass : passes) {
    if (pass.size() <= column) pass.resize(column + 1, ' ');
    if (pass[column] == ' ') {
      pass[column] = c;
      return;
    }
  }
  passes.emplace_back(column, ' ');
  passes.back() += c;
}

}  // namespace

bool PrintoutReader::fail(std::string why, std::string& problem) {
  failed_ = true;
  problem = std::move(why);
  return false;
}

bool PrintoutReader::hand_over() {
  printed_anything_ = printed_anything_ || printed_anything(current_);
  const bool taken = page_(current_);
  current_ = PrintedPage{};
  if (!taken) failed_ = true;
  return taken;
}

bool PrintoutReader::read(std::string_view part, std::string& problem) {
  problem.clear();
  if (failed_) return false;
  for (const char c : part) {
    const auto byte = static_cast<unsigned char>(c);
    // A byte of the line past the last that a printout may have; the line
    // end that starts it is not yet one.
    if (input_line_ > kMostPrintoutLines) {
      return fail("line " + std::to_string(input_line_) + ": more lines than any printout has (" +
                      std::to_string(kMostPrintoutLines) + ")",
                  problem);
    }
    if ((c == '\f' && started_) || c == '\n') {
      ++input_line_;
      line_bytes_ = 0;
    } else if (c != '\f' && ++line_bytes_ > kLongestPrintoutLine) {
      return fail("line " + std::to_string(input_line_) +
                      " is longer than any printout's (more than " +
                      std::to_string(kLongestPrintoutLine) + " bytes)",
                  problem);
    }
    started_ = true;
    if (c == '\f') {
      // A blank part before the first form feed is no page.
      if (!(before_first_form_feed_ && !printed_anything(current_)) && !hand_over()) return false;
      current_ = PrintedPage{};
      before_first_form_feed_ = false;
      line_ = 0;
    } else if (c == '\n') {
      if (++line_ == kPrintoutLines) {
        if (!hand_over()) return false;
        line_ = 0;
      }
    } else if (c == '\r') {
      column_ = 0;
    } else if (byte < 0x20 || byte > 0x7E) {
      return fail("line " + std::to_string(input_line_) + ": byte " + byte_text(byte) +
                      " is not a character of a printer stream",
                  problem);
    } else if (column_ == kPrintoutColumns) {
      return fail("line " + std::to_string(input_line_) + " is longer than " +
                      std::to_string(kPrintoutColumns) + " columns",
                  problem);
    } else {
      if (c != ' ') print_at(current_, line_, column_, c);
      ++column_;
    }
  }
  return true;
}

bool PrintoutReader::finish(std::string& problem) {
  problem.clear();
  if (failed_) return false;
  // The part after the last form feed is a page only when it prints something.
  if (printed_anything(current_) && !hand_over()) return false;
  if (!printed_anything_) return fail("nothing to print", problem);
  return true;
}

bool read_printout(std::string_view stream, Printout& printout, std::string& problem) {
  printout.pages.clear();
  PrintoutReader reader([&](const PrintedPage& page) {
    printout.pages.push_back(page);
    return true;
  });
  return reader.read(stream, problem) && reader.finish(problem);
}

std::vector<std::string> page_text(const PrintedPage& page) {
  std::vector<std::string> text;
  for (const std::vector<std::string>& passes : page.lines) {
    text.push_back(passes.empty() ? "" : passes.front());
  }
  return text;
}

namespace {

// cairo's functions that make a PDF, each by its name without "cairo_" and of
// the type that cairo's own header gives it.
#define VURN_CAIRO_FUNCTIONS(X)    \
  X(create)                        \
  X(destroy)                       \
  X(move_to)                       \
  X(pdf_surface_create_for_stream) \
  X(pdf_surface_set_metadata)      \
  X(select_font_face)              \
  X(set_font_size)                 \
  X(set_source_rgb)                \
  X(show_page)                     \
  X(show_text)                     \
  X(status)                        \
  X(status_to_string)              \
  X(surface_destroy)               \
  X(surface_finish)                \
  X(surface_status)                \
  X(text_extents)

struct Cairo {
// The argument is the name that the member is declared by, not an expression.
#define VURN_CAIRO_MEMBER(name) \
  decltype(&::cairo_##name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
  VURN_CAIRO_FUNCTIONS(VURN_CAIRO_MEMBER)
#undef VURN_CAIRO_MEMBER
};

struct LibraryClose {
  void operator()(void* handle) const { ::dlclose(handle); }
};

// cairo and the libraries under it (fontconfig, freetype, pixman, X11's)
// take over a megabyte of memory to map and relocate, so the program is not
// linked with it: it is loaded when the first PDF is made, once for the
// process. It stays mapped to the end (RTLD_NODELETE), as fontconfig keeps a
// cache for good that nothing could use after it went.
struct LoadedCairo {
  std::unique_ptr<void, LibraryClose> handle;
  Cairo functions;
  std::string error;  // why it could not be loaded; empty when it was

  LoadedCairo() {
    handle.reset(::dlopen(kPdfLibrary, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
    if (!handle) {
      const char* why = ::dlerror();
      error = why != nullptr ? why : kPdfLibrary;
      return;
    }
#define VURN_CAIRO_BIND(name) \
  if (error.empty()) bind(functions.name, "cairo_" #name);
    VURN_CAIRO_FUNCTIONS(VURN_CAIRO_BIND)
#undef VURN_CAIRO_BIND
    if (!error.empty()) handle.reset();
  }

  template <typename Function>
  void bind(Function& function, const char* name) {
    // POSIX defines the conversion of what dlsym returns to a function's pointer.
    function = reinterpret_cast<Function>(::dlsym(handle.get(), name));
    if (function == nullptr) error = std::string(kPdfLibrary) + ": no function " + name;
  }
};

#undef VURN_CAIRO_FUNCTIONS

const LoadedCairo& loaded_cairo() {
  static const LoadedCairo cairo;
  return cairo;
}

// The functions of cairo, once load_pdf_library has been true.
const Cairo& cairo() { return loaded_cairo().functions; }

}  // namespace

bool load_pdf_library(std::string& error) {
  error = loaded_cairo().error;
  return error.empty();
}

namespace {

struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo().surface_destroy(surface); }
};
struct ContextDestroy {
  void operator()(cairo_t* cr) const { cairo().destroy(cr); }
};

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
  std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface;
  std::unique_ptr<cairo_t, ContextDestroy> cr;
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
  if (!load_pdf_library(impl_->load_error)) return;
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
