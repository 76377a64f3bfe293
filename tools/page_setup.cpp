/*
 * Holds the checks made before a printout is written: which paper to use, whether cairo can be
 * loaded, and whether the output's name may be overwritten. Each reports its own failure on err,
 * so a caller has only to stop.
 */
#include "tools/page_setup.h"

#include <sys/stat.h>

#include <string>

#include "printout/printout_pdf.h"
#include "tools/messages.h"

int choose_paper(const Invocation& given, std::string_view name, PaperSize& paper,
                 std::ostream& err) {
  // Both finders leave the name they tried in paper.name, which the messages below quote. An
  // unknown --paper is a usage error, status 2; an unknown system paper gives 1.
  if (given.has("paper") ? find_paper(given.value("paper"), paper) : find_system_paper(paper)) {
    return 0;
  }
  if (given.has("paper")) {
    return usage_error(err, std::string(name) + ": unknown paper '" + paper.name + "'", name);
  }
  err << kTool << ": " << name << ": the system's paper '" << paper.name << "'"
      << " (PAPERSIZE, PAPERCONF or /etc/papersize) is not known; give --paper NAME; nothing "
         "written\n";
  return 1;
}

bool cairo_loads(std::string_view name, std::ostream& err) {
  std::string why;
  if (load_pdf_library(why)) return true;
  err << kTool << ": " << name << ": needs cairo, the library that draws a PDF, which cannot be "
      << "loaded (" << why << "); install it with: apt install libcairo2; nothing written\n";
  return false;
}

bool may_replace(const std::string& output, bool (*is_kind)(const std::filesystem::path&),
                 std::string_view kind, const std::string& what, std::ostream& err) {
  struct stat info {};
  // A name that stat cannot find has nothing to replace.
  if (::stat(output.c_str(), &info) != 0) return true;
  // Checked before is_kind, so folders and devices never reach it.
  if (!S_ISREG(info.st_mode)) {
    err << what << output << ": not a regular file; nothing written\n";
    return false;
  }
  if (!is_kind(output)) {
    err << what << output << ": exists and is not " << kind << "; nothing written\n";
    return false;
  }
  return true;
}
