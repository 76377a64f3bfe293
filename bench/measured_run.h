#pragma once

#include <string>
#include <vector>

// A program run to its end: its time, its peak memory (ru_maxrss, which
// counts that of the process it was started from) and its exit status, -1
// when it did not exit.
struct Outcome {
  bool started = false;
  double ms = 0;
  long max_rss_kb = 0;
  int status = -1;
};

// Runs `args` (the program looked up on PATH) to its end, standard input from
// `in`, standard output to `out` (made or emptied), standard error to `err`
// or, when it is empty, this process's own.
Outcome spawn_and_wait(const std::vector<std::string>& args, const std::string& in,
                       const std::string& out, const std::string& err = "");
