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
// Ctrl-U and Ctrl-W: they clear a console line being typed and erase the word
// before its cursor; on a form they mean nothing.
inline constexpr int kill_line = enter + 12;
inline constexpr int erase_word = enter + 13;

// The key that a byte from the keyboard stands for, the same for every screen.
inline constexpr int from_byte(unsigned char c) {
  switch (c) {
    case '\n':
    case '\r':
      return enter;
    case '\t':
      return tab;
    case 0x7F:
    case 0x08:
      return backspace;
    case 0x15:
      return kill_line;
    case 0x17:
      return erase_word;
    default:
      return is_printable_ascii(c) ? c : other;
  }
}
}  // namespace key
