#pragma once

#include <string>
#include <string_view>
#include <vector>

// The only team with a card file: 01, the 1948 Bowman set.
inline constexpr std::string_view kBowmanTeam = "01";
inline constexpr std::string_view kBowmanCardFile = "1948B";

// The team code that a sub-program was started with: its first parameter.
std::string team_code_of(const std::vector<std::string>& parameters);
