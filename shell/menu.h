#pragma once

#include <array>
#include <string>
#include <string_view>

#include "shell/form.h"
#include "shell/program.h"

// An option of the menu and the name of the program it switches to.
struct MenuOption {
  char option;
  std::string_view program_name;
};

// The only team on the menu, and the only one with a card file: 01, the 1948
// Bowman set. A higher team code is refused, "00" ends the run.
inline constexpr std::string_view kBowmanTeam = "01";

// "~" is not shown on the menu; its program is not part of this system.
inline constexpr std::array<MenuOption, 7> kMenuOptions{{{'A', "AA "},
                                                         {'B', "AB "},
                                                         {'C', "AC "},
                                                         {'D', "AD "},
                                                         {'E', "AE "},
                                                         {'F', "AF "},
                                                         {'~', "ADDDAN "}}};

// Program A: the menu. Takes the team code and the option and switches to the
// program of the option, handing it the team code; team "00" ends the run.
class Menu final : public Program {
 public:
  explicit Menu(Screen& screen);
  Next run(const std::vector<std::string>& parameters) override;

  static Form make_form();
  static constexpr std::size_t kTeamItem = 11;
  static constexpr std::size_t kOptionItem = 13;

 private:
  Screen& screen_;
  Form menu_form_;
  std::string team_code_ = "00";
  std::string option_ = " ";
};
