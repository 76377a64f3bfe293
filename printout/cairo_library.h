#pragma once

// cairo, the library that draws the PDF of a printout, for the files of
// printout/ alone: no other file of the house includes cairo's header.

#include <cairo-pdf.h>
#include <cairo.h>

#include <string>

// cairo is not linked with the program but loaded by this name when the first
// PDF is made, so that only the commands that make one map it and the
// libraries under it.
inline constexpr const char* kPdfLibrary = "libcairo.so.2";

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

// Loads cairo, once for the process, at the first call. False, with the
// reason in `error`, when it cannot be loaded or lacks one of the functions;
// true with `error` empty when it is loaded.
bool load_cairo(std::string& error);

// The functions of cairo, once load_cairo has been true.
const Cairo& cairo();
