#pragma once

#include "catalogue/card_file.h"
#include "shell/program.h"
#include "shell/screen.h"

// The one reaction of every program to a card file that failed (a status of
// class "3", "4" or "9"): "FILE ERROR" and the status on the message line with
// the pause, the card file closed, and back to the menu.
Next file_error(Screen& screen, CardFile& file, FileStatus status);
