#include "store/card_file_version.h"

#include "store/card_database.h"

// The one place that knows every version: a version 5 is a file of its own
// and a line here.
const CardFileVersion* card_file_version_of(int number) {
  switch (number) {
    case 1:
      return &card_file_v1();
    case 2:
      return &card_file_v2();
    case 3:
      return &card_file_v3();
    case kCardFileVersion:
      return &card_file_v4();
    default:
      return nullptr;
  }
}

const CardFileVersion& current_card_file_version() { return card_file_v4(); }
