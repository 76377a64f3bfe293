#include "printout/cairo_library.h"

#include <dlfcn.h>

#include <memory>

namespace {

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

const LoadedCairo& loaded_cairo() {
  static const LoadedCairo cairo;
  return cairo;
}

}  // namespace

bool load_cairo(std::string& error) {
  error = loaded_cairo().error;
  return error.empty();
}

const Cairo& cairo() { return loaded_cairo().functions; }
