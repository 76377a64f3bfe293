// The built vurn in a pseudo-terminal on the largest card set: each report
// from the Enter on the menu to the menu being back, beside the time that
// `sqlite3 1948B .dump > /dev/null` takes on the same file in the same run;
// the start to the drawn menu; a key's echo; and the peak memory (VmHWM) at
// the largest set and at the 48 cards of the real one.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/big_set.h"
#include "terminal.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double dump_ms(const std::filesystem::path& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const std::string file = (folder / "1948B").string();
  const char* argv[] = {"sqlite3", file.c_str(), ".dump", nullptr};
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "sqlite3", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
    std::perror("sqlite3");
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = ms_since(start);
  posix_spawn_file_actions_destroy(&actions);
  return ms;
}

long vm_hwm_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

bool require(bool ok, const char* what, const Terminal& t) {
  if (!ok) {
    std::fprintf(stderr, "process_bench: %s\n%s", what, t.screen().c_str());
    std::exit(1);
  }
  return ok;
}

struct Figures {
  double start_ms = 0;
  double echo_ms = 0;
  std::vector<double> report_ms;
  long hwm_kb = 0;
};

constexpr int kRuns = 5;
constexpr const char* kOptions = "BCDEF";

Figures measure(const std::filesystem::path& folder) {
  Figures f;
  std::vector<double> starts;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    Terminal t({VURN_BINARY}, folder);
    require(t.wait_for(20, 5, "Team 00 Option"), "no menu", t);
    starts.push_back(ms_since(start));
    t.send("\r");
    t.wait_exit();
  }
  f.start_ms = median(starts);

  {
    Terminal echo({VURN_BINARY}, folder);
    require(echo.wait_for(20, 5, "Team 00 Option"), "no menu", echo);
    echo.send("\t");
    require(echo.wait_for_cursor(20, 20), "no cursor on the option", echo);
    std::vector<double> echoes;
    for (int i = 0; i < 50; ++i) {
      const std::string k = i % 2 ? "x" : "y";
      const auto start = Clock::now();
      echo.send(k);
      require(echo.wait_for(20, 20, k), "no echo", echo);
      echoes.push_back(ms_since(start));
    }
    f.echo_ms = median(echoes);
    echo.send("\r");  // team 00 ends the run
    echo.wait_exit();
  }

  Terminal t({VURN_BINARY}, folder);
  for (const char* o = kOptions; *o; ++o) {
    std::vector<double> runs;
    for (int i = -1; i < kRuns; ++i) {  // run -1 warms the caches and is not counted
      require(t.wait_for(20, 5, "Team 00 Option  "), "no menu", t);
      t.send(std::string("01") + *o);
      require(t.wait_for(20, 5, std::string("Team 01 Option ") + *o), "no entry", t);
      const auto start = Clock::now();
      t.send(*o == 'F' ? "\rRC\r" : "\r");
      require(t.wait_for(20, 5, "Team 00 Option  "), "no menu after the report", t);
      if (i >= 0) runs.push_back(ms_since(start));
    }
    f.report_ms.push_back(median(runs));
  }
  f.hwm_kb = vm_hwm_kb(t.pid());
  t.send("\r");
  t.wait_exit();
  return f;
}

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vurn-pbench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path root(pattern);
  const std::filesystem::path big = root / "big";
  const std::filesystem::path small = root / "small";
  std::filesystem::create_directories(big);
  std::filesystem::create_directories(small);
  if (!write_big_set(big / "1948B") || !write_big_set(small / "1948B", 48)) return 1;

  std::vector<double> dumps;
  for (int i = 0; i < kRuns; ++i) dumps.push_back(dump_ms(big));
  const double dump = median(dumps);
  const Figures large = measure(big);
  const Figures few = measure(small);

  std::printf("| figure (26,973 cards; medians of %d runs) | ms | limit | ratio |\n", kRuns);
  std::printf("| --- | ---: | ---: | ---: |\n");
  std::printf("| sqlite3 1948B .dump > /dev/null | %.1f | | |\n", dump);
  const char* names[] = {"B collection price", "C shopping list", "D all by number",
                         "E all by last name", "F by special code RC"};
  for (std::size_t i = 0; i < large.report_ms.size(); ++i) {
    std::printf("| report %s, Enter to menu | %.1f | %.1f (1.0 x dump) | %.2f |\n", names[i],
                large.report_ms[i], dump, large.report_ms[i] / dump);
  }
  std::printf("| start to drawn menu | %.1f | | |\n", large.start_ms);
  std::printf("| key to echo on the screen (median of 50) | %.2f | 5 | %.2f |\n", large.echo_ms,
              large.echo_ms / 5);
  std::printf("| peak memory VmHWM, kB: 26,973 cards / 48 cards | %ld / %ld | 1.25 x | %.2f |\n",
              large.hwm_kb, few.hwm_kb,
              static_cast<double>(large.hwm_kb) / static_cast<double>(few.hwm_kb));
  std::filesystem::remove_all(root);
  return 0;
}
