/*
 * Runs one program with its standard streams redirected and takes its time, peak memory and exit
 * status from a single wait.
 */
#include "bench/measured_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

Outcome spawn_and_wait(const std::vector<std::string>& args, const std::string& in,
                       const std::string& out, const std::string& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Without O_CREAT, `err` must name an existing file, such as /dev/null, or the program does not
  // run.
  if (!err.empty()) posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Outcome o;
  // Taken before the spawn, so the time includes starting the process.
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  o.started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  if (o.started) {
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this child, where getrusage would give the largest peak among all
    // children waited for so far.
    wait4(pid, &status, 0, &usage);
    o.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    o.max_rss_kb = usage.ru_maxrss;
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return o;
}
