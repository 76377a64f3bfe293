/*
 * Reports a failed card file, closing it even when the pause ends the run.
 */
#include "catalogue/file_error.h"

Next file_error(Screen& screen, CardFile& file, FileStatus status) {
  const Entry e = screen.message_and_pause("FILE ERROR " + status.text());
  if (file.is_open()) file.close();
  if (!e.ok()) return Next::stopped(e);
  return Next::switch_to_program("A");
}
