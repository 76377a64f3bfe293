#pragma once

#include <string>
#include <utility>
#include <vector>

// vurn's command line, read with getopt_long: the options of the table in
// vurn_options.cpp, "--" ends them, and the program takes no operand.
struct VurnCommandLine {
  enum class Outcome { run, help, version, usage_error };
  Outcome outcome = Outcome::run;
  std::string problem;  // for a usage error: what was wrong, in one line
  // The options given to a run, by their long names, with their arguments
  // ("" for an option without one), in the order given.
  std::vector<std::pair<std::string, std::string>> options;

  bool has(const std::string& name) const;
  // The argument of the last of the options of that name, or "".
  std::string value(const std::string& name) const;
};

VurnCommandLine read_vurn_command_line(int argc, char** argv);

// The text of --help, which names every option of the table.
std::string vurn_usage();
