#pragma once

#include <string>

// What a shell command writes on its standard output, or "" when it fails:
// for the tests that read a PDF back with poppler's tools.
std::string command_output(const std::string& command);
