/*
 * Checks the wording of the help hint, and write_and_close() on one descriptor that fails and one
 * that works.
 */
#include "shell/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

TEST(CommandLine, TryHelpNamesTheProgram) {
  EXPECT_EQ(try_help_line("vurn"), "Try 'vurn --help' for more information.");
}

TEST(CommandLine, WriteAndCloseReportsAFullDeviceAndPassesAPipe) {
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_EQ(write_and_close(full, "help text\n"), std::strerror(ENOSPC));

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  EXPECT_EQ(write_and_close(ends[1], "help text\n"), "");
  char read_back[16] = {};
  // The 10 bytes wait in the pipe's buffer after its write end is closed.
  EXPECT_EQ(::read(ends[0], read_back, sizeof read_back), 10);
  EXPECT_STREQ(read_back, "help text\n");
  ::close(ends[0]);
}
