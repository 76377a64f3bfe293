/*
 * Cuts or pads the first parameter to exactly two characters.
 */
#include "catalogue/team.h"

std::string team_code_of(const std::vector<std::string>& parameters) {
  std::string team = parameters.empty() ? std::string() : parameters.front().substr(0, 2);
  team.resize(2, ' ');
  return team;
}
