#pragma once

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What a command of vurn-cardfile was given: its options, in the order given,
// with their arguments ("" for an option that takes none), and its operands.
struct Invocation {
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> operands;

  bool has(std::string_view name) const;
  // The argument of the option given last under that name, or "".
  std::string value(std::string_view name) const;
};

// A command's work: writes only to `out` and `err`, returns the exit status.
using Run = int (*)(const Invocation&, std::ostream&, std::ostream&);

// An option of a command, without its dashes, and whether it takes an argument.
struct CommandOption {
  const char* name;
  bool takes_argument;
};

// A row of the tool's table of commands. The dispatcher reads the options and
// counts the operands; `run` sees only an invocation that has them right.
struct Command {
  const char* name;
  const char* usage;  // begins "Usage: vurn-cardfile NAME ...", which joins the tool's usage
  std::array<CommandOption, 5> options;  // the unused ones have no name
  std::size_t operands;
  const char* operand_names;  // for the message of a wrong count: "CARDFILE and INPUT"
  Run run;
  std::size_t optional_operands = 0;  // that may follow those `operands`
};
