#include "catalogue/file_error.h"

Next file_error(Screen& screen, CardFile& file, FileStatus status) {
  const Entry e = screen.message_and_pause("FILE ERROR " + status.text());
  if (file.is_open()) file.close();
  if (!e.ok()) return Next::stopped(e);
  return Next::switch_to_program("A");
}

std::string team_code_of(const std::vector<std::string>& parameters) {
  std::string team = parameters.empty() ? std::string() : parameters.front().substr(0, 2);
  team.resize(2, ' ');
  return team;
}
