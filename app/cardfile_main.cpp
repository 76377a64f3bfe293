// vurn-cardfile: loads, dumps, checks, reprices, backs up and restores card files.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <ostream>

#include "tools/cardfile_tool.h"
#include "tools/checked_output.h"

int main(int argc, char** argv) {
  // A file at the size limit of ulimit -f is a write that fails with "File
  // too large", said as every failed write is, not a death by signal.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  CheckedOutput standard_output(STDOUT_FILENO);
  std::ostream out(&standard_output);
  return cardfile_tool(args, out, std::cerr);
}
