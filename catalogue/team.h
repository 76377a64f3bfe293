#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/menu.h"

// The card file of the only team, kBowmanTeam (shell/menu.h).
inline constexpr std::string_view kBowmanCardFile = "1948B";
// The set of its cards, as the reports and the chart name it.
inline constexpr const char* kBowmanSetName = "1948 BOWMAN";

// The team code that a sub-program was started with: its first parameter.
std::string team_code_of(const std::vector<std::string>& parameters);
