/*
 * Runs one program after another in a loop, each result naming the next program and its
 * parameters. A name that the factory does not know ends the run.
 */
#include "shell/dispatcher.h"

#include <string>

Next run_programs(const ProgramFactory& make_program, std::string_view first) {
  Next next = Next::switch_to_program(std::string(first));
  while (!next.ends_run) {
    const std::string name(lookup_name(next.program_name));
    std::unique_ptr<Program> program = make_program(name);
    if (!program) {
      Next missing = Next::end_run(1);
      missing.console = "Failed to find program " + name;
      return missing;
    }
    // Moved out first, as the result overwrites next.
    const std::vector<std::string> parameters = std::move(next.parameters);
    next = program->run(parameters);
  }
  return next;
}
