#include "printout/paper_size.h"

#include <paper.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// libpaper's table of papers, from paperinit to paperdone.
struct PaperLibrary {
  PaperLibrary() { paperinit(); }
  ~PaperLibrary() { paperdone(); }
  PaperLibrary(const PaperLibrary&) = delete;
  PaperLibrary& operator=(const PaperLibrary&) = delete;
};

struct FreeName {
  void operator()(char* name) const { std::free(name); }
};

}  // namespace

bool find_paper(const std::string& name, PaperSize& paper) {
  const PaperLibrary library;
  paper.name = name;
  const struct paper* known = paperinfo(name.c_str());
  if (known == nullptr) return false;
  paper.name = papername(known);
  // In whole points, as PostScript and PDF readers name paper sizes: A4 is
  // 595 x 842, not libpaper's 595.276 x 841.89.
  paper.width = std::round(paperpswidth(known));
  paper.height = std::round(paperpsheight(known));
  return true;
}

bool find_system_paper(PaperSize& paper) {
  std::string name;
  {
    const PaperLibrary library;
    // A copy of its own, or nothing when no setting names a paper.
    const std::unique_ptr<char, FreeName> system(systempapername());
    name = system != nullptr ? system.get() : defaultpapername();
  }
  return find_paper(name, paper);
}
