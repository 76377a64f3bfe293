#pragma once

#include <string>
#include <utility>
#include <vector>

#include "shell/screen.h"

// Where control goes when a program is done: a switch to another program with
// its parameters, or the end of the run with an exit status and, when the run
// ends on a fault, a line for the console or for standard error.
struct Next {
  static Next switch_to_program(std::string program_name,
                                std::vector<std::string> parameters = {}) {
    Next n;
    n.program_name = std::move(program_name);
    n.parameters = std::move(parameters);
    return n;
  }
  static Next end_run(int exit_status = 0) {
    Next n;
    n.ends_run = true;
    n.exit_status = exit_status;
    return n;
  }
  // The run ends because an entry was stopped (Ctrl-C, a signal, the terminal gone).
  static Next stopped(Entry entry) { return end_run(entry.exit_status()); }
  // The run ends on a fault that the user must be told of on standard error.
  static Next fail(std::string error) {
    Next n = end_run(1);
    n.error = std::move(error);
    return n;
  }

  bool ends_run = false;
  int exit_status = 0;
  std::string program_name;
  std::vector<std::string> parameters;
  std::string console;  // written on the console once the terminal is restored
  std::string error;    // written on standard error once the terminal is restored
};

// One program of the system. A fresh object is made for every start, so every
// field begins at its initial value; the files a program opens are members and
// close when it is left.
class Program {
 public:
  virtual ~Program() = default;
  virtual Next run(const std::vector<std::string>& parameters) = 0;
};
