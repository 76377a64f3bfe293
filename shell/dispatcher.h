#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "shell/program.h"

// Makes a fresh program by name, or nothing when no program has that name.
using ProgramFactory = std::function<std::unique_ptr<Program>(std::string_view name)>;

// Runs programs from `first` on, each one fresh, following the switch that each
// returns, until one ends the run. A program is left for good when it returns:
// it is destroyed, closing its files, before the next one is made. The name is
// looked up up to its first space. Returns the end of the run.
Next run_programs(const ProgramFactory& make_program, std::string_view first);
