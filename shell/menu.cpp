/*
 * Shows a form, reads a team code and an option from it, and turns them into the Next that leaves
 * the program. Input it cannot use brings a message and another round with both fields reset. An
 * entry stopped at the form or at a message ends the run with its exit status.
 */
#include "shell/menu.h"

Form Menu::make_form() {
  // kTeamItem and kOptionItem index this list from 0, so an item added before them shifts both.
  return Form({
      text_item(1, 26, "Vurn's Collection Software 1.0"),
      text_item(2, 28, "Based on Quorvel Guide"),
      text_item(3, 33, "for Baseball"),
      text_item(4, 1, std::string(kBowmanTeam) + " 1948 Bowman"),
      text_item(18, 1, "A=Lookup"),
      text_item(18, 20, "B=Price Collection"),
      text_item(18, 40, "C=Shopping List"),
      text_item(19, 1, "D=All by No"),
      text_item(19, 20, "E=All by Last Nane"),
      text_item(19, 40, "F=by Special Code"),
      text_item(20, 5, "Team "),
      update_item(20, 10, 2, FieldFormat::digits),
      text_item(20, 13, "Option "),
      update_item(20, 20, 1, FieldFormat::characters),
  });
}

Menu::Menu(Screen& screen) : screen_(screen), menu_form_(make_form()) {}

Next Menu::run(const std::vector<std::string>& /*parameters*/) {
  for (;;) {
    team_code_.assign(2, '0');
    option_.assign(1, ' ');
    menu_form_.set(kTeamItem, team_code_);
    menu_form_.set(kOptionItem, option_);
    screen_.show_form(menu_form_);
    if (Entry e = screen_.accept_form(menu_form_); !e.ok()) return Next::stopped(e);
    team_code_ = menu_form_.content(kTeamItem);
    option_ = menu_form_.content(kOptionItem);

    if (team_code_ == "00") return Next::end_run();
    // Text order matches number order for two digits: "02" is refused, "01" passes.
    if (team_code_ > kBowmanTeam) {
      if (Entry e = screen_.message_and_pause("INVALID TEAM"); !e.ok()) return Next::stopped(e);
      continue;
    }
    for (const MenuOption& row : kMenuOptions) {
      if (option_[0] == row.option) {
        return Next::switch_to_program(std::string(row.program_name), {team_code_});
      }
    }
    if (Entry e = screen_.message_and_pause("INVALID OPTION"); !e.ok()) return Next::stopped(e);
  }
}
