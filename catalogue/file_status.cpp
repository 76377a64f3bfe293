/*
 * Puts a card file's status into words by its class first, then by the exact status; classes other
 * than 3 and 9 give just their two characters.
 */
#include "catalogue/file_status.h"

std::string describe(FileStatus status) {
  switch (status.file_class()) {
    case '3':
      if (status == FileStatus::not_a_card_file()) return "not a card file";
      if (status == FileStatus::no_permission()) return "no permission";
      if (status == FileStatus::cannot_create()) return "no such file";
      return "the file cannot be used";
    case '9':
      if (status == FileStatus::locked()) return "the file is locked by another program";
      return "the file is damaged or cannot be read";
    default:
      return "file status " + status.text();
  }
}
