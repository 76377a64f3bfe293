#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "printout/paper_size.h"
#include "tools/invocation.h"

// What the commands that draw pages (pdf, chart) check before they read
// anything: the paper, and cairo, which draws them.

// The paper that --paper names, or the system's. Else says why on `err` for
// the command `name` and gives the exit status: 2 for an unknown --paper,
// 1 for an unknown paper of the system's; 0 when `paper` is found.
int choose_paper(const Invocation& given, std::string_view name, PaperSize& paper,
                 std::ostream& err);

// Loads cairo; false when it cannot be loaded, which it says on `err`.
bool cairo_loads(std::string_view name, std::ostream& err);

// A device or a folder under the name of the output is never replaced, nor
// a file that is not `kind` ("a PDF") as `is_kind` tells it: the card file,
// say, or the input itself. False, said on `err` after `what`, when `output`
// is such a one.
bool may_replace(const std::string& output, bool (*is_kind)(const std::filesystem::path&),
                 std::string_view kind, const std::string& what, std::ostream& err);
