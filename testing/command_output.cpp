/*
 * Runs a command through popen, gathers its output in chunks and keeps it only when pclose returns
 * 0.
 */
#include "testing/command_output.h"

#include <cstdio>

std::string command_output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char chunk[4096];
  for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
  return pclose(pipe) == 0 ? text : "";
}
