#pragma once

// For the tests of vurn-cardfile: the tool run in-process, as a test runs it.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testing/test_folder.h"
#include "tools/cardfile_tool.h"

// One run of the tool: its exit status, and what it wrote.
struct ToolRun {
  std::string out;
  std::string err;
  int operator()(const std::vector<std::string>& args) {
    std::ostringstream o;
    std::ostringstream e;
    const int status = cardfile_tool(args, o, e);
    out = o.str();
    err = e.str();
    return status;
  }
};

// A test of the tool in a fresh folder; `out` and `err` are the last run's.
struct ToolFixture : ::testing::Test {
  TestFolder folder;
  std::string out;
  std::string err;

  int tool(const std::vector<std::string>& args) {
    ToolRun run;
    const int status = run(args);
    out = run.out;
    err = run.err;
    return status;
  }
  std::string path(const std::string& name) const { return (folder / name).string(); }
};
