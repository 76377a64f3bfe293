#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "shell/program.h"

// Makes a fresh program by name, or nothing when no program has that name.
using ProgramFactory = std::function<std::unique_ptr<Program>(std::string_view name)>;

// The name a program is looked up by: its name up to the first space ("AB "
// is "AB").
constexpr std::string_view lookup_name(std::string_view program_name) {
  return program_name.substr(0, program_name.find(' '));
}

// Runs programs from `first` on, each one fresh, following the switch that each
// returns, until one ends the run. A program is left for good when it returns:
// it is destroyed, closing its files, before the next one is made. Returns the
// end of the run.
Next run_programs(const ProgramFactory& make_program, std::string_view first);
