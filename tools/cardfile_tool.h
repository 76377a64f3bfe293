#pragma once

#include <ostream>
#include <string>
#include <vector>

// vurn-cardfile: loads, dumps and checks card files. `args` are the arguments
// after the program name. Returns the exit status: 0 done, 1 refused or
// failed, 2 a usage error.
int cardfile_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
