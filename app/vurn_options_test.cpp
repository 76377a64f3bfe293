/*
 * Checks the option parser and the usage text. A helper turns a list of words into the writable,
 * null-terminated argv that main would get. A table of cases runs through it, and both the outcome
 * and the exact problem text of each are compared.
 */
#include "app/vurn_options.h"

#include <gtest/gtest.h>

namespace {

VurnCommandLine read(std::vector<std::string> args) {
  args.insert(args.begin(), "vurn");
  std::vector<char*> argv;
  // The pointers go straight into the strings of args, so they are taken only after the insert,
  // which may move them. The result holds its own strings and outlives both vectors.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return read_vurn_command_line(static_cast<int>(args.size()), argv.data());
}

}  // namespace

TEST(VurnCommandLine, ReadsTheOptionsAndRefusesAnythingElseInOneLine) {
  using Outcome = VurnCommandLine::Outcome;
  const struct {
    std::vector<std::string> args;
    Outcome outcome;
    const char* problem;
  } cases[] = {
      {{}, Outcome::run, ""},
      {{"--"}, Outcome::run, ""},
      {{"--help"}, Outcome::help, ""},
      {{"-h"}, Outcome::help, ""},
      {{"--he"}, Outcome::help, ""},  // a long option may be shortened while it is unique
      {{"--version"}, Outcome::version, ""},
      {{"--version", "-h"}, Outcome::help, ""},  // help wins, whatever the order
      {{"--bogus"}, Outcome::usage_error, "unknown option '--bogus'"},
      {{"-x"}, Outcome::usage_error, "unknown option '-x'"},
      {{"--help=yes"}, Outcome::usage_error, "option '--help' takes no argument"},
      {{"1948B"}, Outcome::usage_error, "unexpected argument '1948B'"},
      {{"--", "--help"}, Outcome::usage_error, "unexpected argument '--help'"},
      {{"--help", "1948B"}, Outcome::usage_error, "unexpected argument '1948B'"},
  };
  for (const auto& c : cases) {
    const VurnCommandLine line = read(c.args);
    const std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(line.outcome, c.outcome) << shown;
    EXPECT_EQ(line.problem, c.problem) << shown;
  }
}

TEST(VurnCommandLine, UsageNamesEveryOption) {
  const std::string usage = vurn_usage();
  EXPECT_EQ(usage.rfind("Usage: vurn [OPTION]...\n", 0), 0u);
  // The spaces are part of the check: two before "-h", and six before a long option without a
  // letter, where four blanks replace "-h, ".
  EXPECT_NE(usage.find("\n  -h, --help "), std::string::npos);
  EXPECT_NE(usage.find("\n      --version "), std::string::npos);
}
