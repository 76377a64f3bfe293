#pragma once

// A run of the tool as a user to whom the test's files are only what their
// permissions say: a file of mode 0444 cannot be written, a folder of mode
// 0555 takes no new file. Root ignores both, so as root the run is made in a
// child process that gives up root for good (the user and group "nobody",
// 65534) before the tool starts; as anyone else, in the test's own process.
#include <string>
#include <vector>

#include "testing/tool_fixture.h"

// The status of the run (125 when the child could not give up root), with
// what it wrote in `run`. Every folder on the way to the files must let
// "nobody" through: the test folder is opened up to others for it.
int tool_without_root(ToolRun& run, const std::vector<std::string>& args, const TestFolder& folder);
