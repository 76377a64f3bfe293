#include "catalogue/card_record.h"

#include <gtest/gtest.h>

#include <string>

// The rule of a sound record at each kind of place: a byte that breaks it at
// the first and the last place of each run of digits, and anywhere else.
TEST(RecordFault, NamesTheFirstRuleABrokenRecordBreaks) {
  const std::string sound = "012A" + std::string("Johnny     ") +
                            std::string("Sain                ") + "RC      " + "001250" + "002500" +
                            "003" + "004" + std::string(39, ' ');
  ASSERT_EQ(sound.size(), CardRecord::kSize);
  EXPECT_EQ(record_fault(sound, true), RecordFault::none);
  EXPECT_EQ(record_fault(sound, false), RecordFault::not_bytes);
  EXPECT_EQ(record_fault(sound.substr(0, 99), true), RecordFault::wrong_length);
  EXPECT_EQ(record_fault(sound + " ", true), RecordFault::wrong_length);
  struct Case {
    std::size_t place;
    char byte;
    RecordFault fault;
  } const cases[] = {
      {0, 'x', RecordFault::not_digits},
      {2, ' ', RecordFault::not_digits},
      {43, '/', RecordFault::not_digits},
      {48, ':', RecordFault::not_digits},
      {54, 'a', RecordFault::not_digits},
      {57, ' ', RecordFault::not_digits},
      {60, '\xB9', RecordFault::not_digits},
      {3, '\x01', RecordFault::not_printable},
      {4, '\x7F', RecordFault::not_printable},
      {42, '\xE9', RecordFault::not_printable},
      {61, '\t', RecordFault::not_printable},
      {99, '\0', RecordFault::not_printable},
      {3, '~', RecordFault::none},
      {61, ' ', RecordFault::none},
  };
  for (const Case& c : cases) {
    std::string record = sound;
    record[c.place] = c.byte;
    EXPECT_EQ(record_fault(record, true), c.fault) << "place " << c.place;
  }
}
