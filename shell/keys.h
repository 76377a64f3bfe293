#pragma once

#include "shell/ascii.h"

// Keys as the screen layer hands them to the field editor. Printable ASCII
// characters (0x20 to 0x7E) stand for themselves; the named keys lie above
// every character code.
namespace key {
inline constexpr int enter = 0x110000;
inline constexpr int tab = enter + 1;
inline constexpr int back_tab = enter + 2;
inline constexpr int up = enter + 3;
inline constexpr int down = enter + 4;
inline constexpr int left = enter + 5;
inline constexpr int right = enter + 6;
inline constexpr int home = enter + 7;
inline constexpr int end = enter + 8;
inline constexpr int backspace = enter + 9;
inline constexpr int del = enter + 10;
// Any key that means nothing to a form: function keys, Escape, control keys,
// characters outside printable ASCII.
inline constexpr int other = enter + 11;
}  // namespace key
