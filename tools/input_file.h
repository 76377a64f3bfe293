#pragma once

#include <ostream>
#include <string>
#include <string_view>

// The name of an input in messages: "standard input" for "-".
std::string input_name(const std::string& name);

// Reads the whole of an input named on the command line; "-" is standard
// input. False with the system's reason in `error` ("Is a directory") when
// it cannot be opened or read to its end.
bool read_input(const std::string& name, std::string& text, std::string& error);

// Reads an input for a command as read_input does. When it cannot, it says so
// on `err` after `what`, with the outcome: "...: cannot read guide.csv: Is a
// directory; nothing changed", and is false.
bool read_command_input(const std::string& name, const std::string& what, std::string_view outcome,
                        std::string& text, std::ostream& err);
