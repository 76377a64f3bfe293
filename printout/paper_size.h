#pragma once

#include <string>

// A sheet of paper by the name libpaper knows it by ("a4", "letter"), and
// its size in whole points (1/72 inch).
struct PaperSize {
  std::string name;
  double width = 0;
  double height = 0;
};

// The paper of `name`, in any case ("A4"). False, with `name` in
// `paper.name`, when libpaper knows no paper of that name.
bool find_paper(const std::string& name, PaperSize& paper);

// The system's paper, as libpaper finds it: PAPERSIZE, then the file that
// PAPERCONF names, then /etc/papersize, then libpaper's default. False, as
// find_paper is, when that names no paper libpaper knows.
bool find_system_paper(PaperSize& paper);
