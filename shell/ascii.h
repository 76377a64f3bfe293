#pragma once

#include <string>
#include <string_view>

// Printable ASCII, a space to a tilde: the characters that the card record
// holds outside its numbers, that a field takes from a key, and that a
// message shows as they are. A char above 0x7F is not one, signed or not.
constexpr bool is_printable_ascii(int c) { return c >= 0x20 && c <= 0x7E; }

// A text as a message shows it: printable ASCII as it is, any other byte as
// \xNN in capital hex digits ("A\x01").
std::string escaped(std::string_view text);
