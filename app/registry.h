#pragma once

#include "catalogue/card_file.h"
#include "reports/printer.h"
#include "shell/dispatcher.h"
#include "shell/screen.h"

// What the programs of the system work with: the screen, the card files and
// the printers.
struct Devices {
  Screen& screen;
  CardFiles& card_files;
  Printers& printers;
};

// The registry of the system's programs: A, the menu, and AA to AF. The system
// is one process, so a program that exists can always be started: only a
// missing one ("ADDDAN" is not supplied) ends the run.
ProgramFactory program_registry(Devices& devices);
