#include "tools/printout_pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr double kPageWidth = 612;   // US letter, in points
constexpr double kPageHeight = 792;  // (1/72 inch)
constexpr double kMargin = 36;
constexpr double kColumnWidth = (kPageWidth - 2 * kMargin) / kPrintoutColumns;
constexpr double kLineHeight = (kPageHeight - 2 * kMargin) / kPrintoutLines;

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

bool read_printout(std::string_view stream, Printout& printout, std::string& problem) {
  printout.pages.assign(1, PrintedPage{});
  bool before_first_form_feed = true;
  std::size_t input_line = 1;
  std::size_t line = 0;
  std::size_t column = 0;
  for (std::size_t at = 0; at < stream.size(); ++at) {
    const char c = stream[at];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\f') {
      if (at != 0) ++input_line;
      if (!(before_first_form_feed && !printed_anything(printout.pages.back()))) {
        printout.pages.emplace_back();
      }
      before_first_form_feed = false;
      line = 0;
    } else if (c == '\n') {
      ++input_line;
      if (++line == kPrintoutLines) {
        printout.pages.emplace_back();
        line = 0;
      }
    } else if (c == '\r') {
      column = 0;
    } else if (byte < 0x20 || byte > 0x7E) {
      problem = "line " + std::to_string(input_line) + ": byte " + byte_text(byte) +
                " is not a character of a printer stream";
      return false;
    } else if (column == kPrintoutColumns) {
      problem = "line " + std::to_string(input_line) + " is longer than " +
                std::to_string(kPrintoutColumns) + " columns";
      return false;
    } else {
      if (c != ' ') print_at(printout.pages.back(), line, column, c);
      ++column;
    }
  }
  if (printout.pages.size() > 1 && !printed_anything(printout.pages.back())) {
    printout.pages.pop_back();
  }
  bool anything = false;
  for (const PrintedPage& page : printout.pages) anything = anything || printed_anything(page);
  if (!anything) {
    problem = "nothing to print";
    return false;
  }
  return true;
}

std::vector<std::string> page_text(const PrintedPage& page) {
  std::vector<std::string> text;
  for (const std::vector<std::string>& passes : page.lines) {
    text.push_back(passes.empty() ? "" : passes.front());
  }
  return text;
}

namespace {

struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDestroy {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// Where cairo writes the PDF: the descriptor, and the first failure.
struct Sink {
  int fd;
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

// Each run of characters of a pass is drawn where its first column is; the
// font's size makes its advance one column, so the others fall in place.
void draw_page(cairo_t* cr, const PrintedPage& page) {
  for (std::size_t line = 0; line < page.lines.size(); ++line) {
    const double baseline = kMargin + (static_cast<double>(line) + 0.8) * kLineHeight;
    for (const std::string& pass : page.lines[line]) {
      std::size_t at = 0;
      while ((at = pass.find_first_not_of(' ', at)) != std::string::npos) {
        const std::size_t end = std::min(pass.find(' ', at), pass.size());
        cairo_move_to(cr, kMargin + static_cast<double>(at) * kColumnWidth, baseline);
        cairo_show_text(cr, pass.substr(at, end - at).c_str());
        at = end;
      }
    }
  }
}

}  // namespace

bool write_printout_pdf(const Printout& printout, const std::string& title, int fd,
                        std::string& error) {
  Sink sink{fd};
  const std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
      cairo_pdf_surface_create_for_stream(write_to_sink, &sink, kPageWidth, kPageHeight));
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "vurn-cardfile");
  {
    const std::unique_ptr<cairo_t, ContextDestroy> cr(cairo_create(surface.get()));
    cairo_select_font_face(cr.get(), "monospace", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr.get(), 1);
    cairo_text_extents_t one{};
    cairo_text_extents(cr.get(), "0", &one);
    cairo_set_font_size(cr.get(), one.x_advance > 0 ? kColumnWidth / one.x_advance : 11);
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    for (const PrintedPage& page : printout.pages) {
      draw_page(cr.get(), page);
      cairo_show_page(cr.get());
      if (sink.error != 0 || cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) break;
    }
    if (sink.error == 0 && cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
      error = cairo_status_to_string(cairo_status(cr.get()));
      return false;
    }
  }
  cairo_surface_finish(surface.get());
  if (sink.error != 0) {
    error = std::strerror(sink.error);
    return false;
  }
  if (const cairo_status_t s = cairo_surface_status(surface.get()); s != CAIRO_STATUS_SUCCESS) {
    error = cairo_status_to_string(s);
    return false;
  }
  return true;
}
