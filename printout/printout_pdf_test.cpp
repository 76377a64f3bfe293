/*
 * Sends a printout's PDF to /dev/full, where each write fails with ENOSPC, and expects false with
 * that error's text instead of a lost failure.
 */
#include "printout/printout_pdf.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

TEST(Printout, EachWriteOfThePdfIsChecked) {
  Printout printout;
  std::string problem;
  ASSERT_TRUE(read_printout("\fHEAD\r", printout, problem));
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_FALSE(write_printout_pdf(printout, "t", PaperSize{"letter", 612, 792}, full, problem));
  EXPECT_EQ(problem, "No space left on device");
  close(full);
}
