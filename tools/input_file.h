#pragma once

#include <string>

// The name of an input in messages: "standard input" for "-".
std::string input_name(const std::string& name);

// Reads the whole of an input named on the command line; "-" is standard
// input. False with the system's reason in `error` ("Is a directory") when
// it cannot be opened or read to its end.
bool read_input(const std::string& name, std::string& text, std::string& error);
