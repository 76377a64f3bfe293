// vurn-cardfile: loads, dumps and checks card files.
#include <iostream>

#include "tools/cardfile_tool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return cardfile_tool(args, std::cout, std::cerr);
}
