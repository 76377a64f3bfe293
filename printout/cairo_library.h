#pragma once

// cairo, the library that draws the PDF of a printout and the chart of a
// card file, for the files of printout/ alone: no other file of the house
// includes cairo's header.

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <string>

// cairo is not linked with the program but loaded by this name when the first
// PDF is made, so that only the commands that make one map it and the
// libraries under it.
inline constexpr const char* kPdfLibrary = "libcairo.so.2";

// cairo's functions that make a PDF, a PNG or an SVG, each by its name
// without "cairo_" and of the type that cairo's own header gives it.
#define VURN_CAIRO_FUNCTIONS(X)    \
  X(arc)                           \
  X(close_path)                    \
  X(create)                        \
  X(destroy)                       \
  X(fill)                          \
  X(image_surface_create)          \
  X(line_to)                       \
  X(move_to)                       \
  X(new_path)                      \
  X(paint)                         \
  X(pdf_surface_create_for_stream) \
  X(pdf_surface_set_metadata)      \
  X(rectangle)                     \
  X(scale)                         \
  X(select_font_face)              \
  X(set_font_size)                 \
  X(set_line_width)                \
  X(set_source_rgb)                \
  X(show_page)                     \
  X(show_text)                     \
  X(status)                        \
  X(status_to_string)              \
  X(stroke)                        \
  X(surface_destroy)               \
  X(surface_finish)                \
  X(surface_status)                \
  X(surface_write_to_png_stream)   \
  X(svg_surface_create_for_stream) \
  X(text_extents)

struct Cairo {
// The argument is the name that the member is declared by, not an expression.
#define VURN_CAIRO_MEMBER(name) \
  decltype(&::cairo_##name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
  VURN_CAIRO_FUNCTIONS(VURN_CAIRO_MEMBER)
#undef VURN_CAIRO_MEMBER
};

// Loads cairo, once for the process, at the first call. False, with the
// reason in `error`, when it cannot be loaded or lacks one of the functions;
// true with `error` empty when it is loaded.
bool load_cairo(std::string& error);

// The functions of cairo, once load_cairo has been true.
const Cairo& cairo();

// Each ends what cairo made, for a std::unique_ptr that owns it.
struct CairoSurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo().surface_destroy(surface); }
};
struct CairoContextDestroy {
  void operator()(cairo_t* cr) const { cairo().destroy(cr); }
};
