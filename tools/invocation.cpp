/*
 * Looks options up by scanning them in the order given, so the last of a repeated option wins in
 * value().
 */
#include "tools/invocation.h"

bool Invocation::has(std::string_view name) const {
  for (const auto& [given, argument] : options) {
    if (given == name) return true;
  }
  return false;
}

std::string Invocation::value(std::string_view name) const {
  std::string last;
  for (const auto& [given, argument] : options) {
    if (given == name) last = argument;
  }
  return last;
}
