#pragma once

#include <string>

#include "shell/form.h"
#include "shell/program.h"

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
  std::string program_name_ = "       ";
};
