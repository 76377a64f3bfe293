#pragma once

#include <ostream>
#include <string>
#include <vector>

// vurn-cardfile: loads, dumps, checks, reprices, backs up and restores card
// files. `args` are the arguments after the program name. Returns the exit
// status: 0 done, 1 refused or failed, 2 a usage error. Every command's output
// is checked to its end: when `out` fails, at any write or at its final flush
// and close (see CheckedOutput), the tool says so and ends with at least 1.
int cardfile_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
