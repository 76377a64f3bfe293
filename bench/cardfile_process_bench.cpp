// The built vurn-cardfile on the largest card set: each batch command from its
// start to its exit, its output thrown away, beside the time that
// `sqlite3 1948B .dump > /dev/null` takes on the same file in the same run,
// and the peak memory (the most resident, from wait4) of each command, which
// includes the little that this process holds when it starts one; and the
// peak memory of load and prices of the largest inputs that the bounds let
// through, 27,973 lines of 400 characters, which they refuse.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/big_set.h"
#include "tools/card_csv.h"
#include "tools/cardfile_tool.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;

struct Run {
  double ms = 0;
  long max_rss_kb = 0;
  int status = 0;
};

// Runs a program with its output to /dev/null, and its errors too when they
// are `expected`; its time and peak memory.
Run run(std::vector<std::string> args, bool expected = false) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (expected) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Run r;
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror(argv[0]);
    std::exit(1);
  }
  rusage usage{};
  wait4(pid, &r.status, 0, &usage);
  r.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  r.max_rss_kb = usage.ru_maxrss;
  posix_spawn_file_actions_destroy(&actions);
  return r;
}

struct Figure {
  double ms = 0;
  long max_rss_kb = 0;
};

// The median time and the largest peak memory of kRuns runs after one warm-up,
// each after `before`, each ending with `status`.
Figure measure(
    const std::vector<std::vector<std::string>>& alternatives,
    const std::function<void()>& before = [] {}, int status = 0) {
  std::vector<double> times;
  Figure f;
  for (int i = -1; i < kRuns; ++i) {
    before();
    const Run r =
        run(alternatives[static_cast<std::size_t>(i + 1) % alternatives.size()], status != 0);
    if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != status) {
      std::fprintf(stderr, "cardfile_bench: %s failed\n", alternatives[0][1].c_str());
      std::exit(1);
    }
    if (i < 0) continue;
    times.push_back(r.ms);
    f.max_rss_kb = std::max(f.max_rss_kb, r.max_rss_kb);
  }
  std::sort(times.begin(), times.end());
  f.ms = times[times.size() / 2];
  return f;
}

// A guide with a price for every card of the big set; `shift` makes each
// edition's prices differ from the last one's.
void write_guide(const std::filesystem::path& path, int shift) {
  std::ofstream out(path, std::ios::binary);
  out << "card_number,alpha_suffix,buy_price,sell_price\n";
  int written = 0;
  for (int number = 1; number <= 999; ++number) {
    for (int s = 0; s <= 26; ++s, ++written) {
      out << number << ","
          << (s == 0 ? std::string() : std::string(1, static_cast<char>('A' + s - 1))) << ","
          << 1 + (written + shift) % 5000 << ".00," << 2 + (written + shift) % 7000 << ".50\n";
    }
  }
}

// The inputs of load: the big set's records, shuffled, and the output of
// dump --csv; and the largest inputs that the bounds let through, a header
// and then lines of 400 commas, as many as the bounds allow (27,973 in all).
bool write_inputs(const std::string& card_file, const std::filesystem::path& root) {
  if (!write_records(root / "shuffled.txt",
                     in_load_order(big_set_records(), LoadOrder::shuffled))) {
    return false;
  }
  std::ostringstream csv;
  std::ostringstream err;
  if (cardfile_tool({"dump", "--csv", card_file}, csv, err) != 0) return false;
  std::ofstream(root / "all.csv", std::ios::binary) << csv.str();
  const std::string commas(400, ',');
  const std::pair<const char*, std::string> bounded[] = {
      {"most-load.csv", std::string(kCsvHeader)},
      {"most-guide.csv", "card_number,alpha_suffix,buy_price,sell_price"}};
  for (const auto& [name, header] : bounded) {
    std::ofstream out(root / name, std::ios::binary);
    out << header << "\n";
    for (int line = 2; line <= 27973; ++line) out << commas << "\n";
    if (!out.flush()) return false;
  }
  return true;
}

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vurn-cbench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path root(pattern);
  const std::string file = (root / "1948B").string();
  // The set is made in a child of its own: a spawned command's peak memory
  // counts from that of this process, which therefore stays small.
  const pid_t maker = fork();
  if (maker == 0) _exit(write_big_set(file) && write_inputs(file, root) ? 0 : 1);
  int made = 0;
  if (maker < 0 || waitpid(maker, &made, 0) != maker || !WIFEXITED(made) ||
      WEXITSTATUS(made) != 0) {
    return 1;
  }
  const std::string guide_a = (root / "guide-a.csv").string();
  const std::string guide_b = (root / "guide-b.csv").string();
  write_guide(guide_a, 0);
  write_guide(guide_b, 1);
  const std::string tool = VURN_CARDFILE_BINARY;

  const std::string fresh = (root / "new").string();
  const auto remove_fresh = [&] { std::filesystem::remove(fresh); };

  const Figure dump = measure({{"sqlite3", file, ".dump"}});
  struct Row {
    const char* name;
    Figure figure;
  };
  // Every run of prices starts from the same file, the card-order file after
  // one kept update (edition a), its backup folder empty, and takes edition b,
  // which changes every card's prices; the card-order file itself gets six
  // kept updates first (not timed), for the commands that read its history.
  if (run({tool, "prices", "--no-backup", file, guide_a}).status != 0) return 1;
  const std::string start = (root / "prices-start").string();
  std::filesystem::copy_file(file, start);
  for (int i = 1; i < 6; ++i) {
    if (run({tool, "prices", "--no-backup", file, i % 2 != 0 ? guide_b : guide_a}).status != 0) {
      return 1;
    }
  }
  const std::string priced = (root / "priced").string();
  const auto from_start = [&] {
    std::filesystem::copy_file(start, priced, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(priced + ".backups");
    ::sync();
  };
  const Figure prices = measure({{tool, "prices", priced, guide_b}}, from_start);
  // The undo of edition a, which puts back every card's prices, from the same file each run.
  const Figure undo = measure({{tool, "prices", "--undo", priced}}, from_start);
  const std::vector<Row> rows{
      {"prices, every card changed (from the same file each run)", prices},
      {"prices --undo, every card put back (from the same file each run)", undo},
      {"prices --dry-run", measure({{tool, "prices", "--dry-run", file, guide_a},
                                    {tool, "prices", "--dry-run", file, guide_b}})},
      {"summary", measure({{tool, "summary", file}})},
      {"summary --csv", measure({{tool, "summary", "--csv", file}})},
      {"wants", measure({{tool, "wants", file}})},
      {"trades", measure({{tool, "trades", file}})},
      {"history (6 updates)", measure({{tool, "history", file}})},
      {"chart (6 updates) as a PDF",
       measure({{tool, "chart", file, (root / "chart.pdf").string()}})},
      {"chart (6 updates) as a PNG",
       measure({{tool, "chart", file, (root / "chart.png").string()}})},
      {"dump --csv", measure({{tool, "dump", "--csv", file}})},
      {"load of 26,973 shuffled records into a new file",
       measure({{tool, "load", fresh, (root / "shuffled.txt").string()}}, remove_fresh)},
      {"load of the output of dump --csv into a new file",
       measure({{tool, "load", fresh, (root / "all.csv").string()}}, remove_fresh)},
      {"load of 27,973 lines of 400 characters (refused)",
       measure({{tool, "load", fresh, (root / "most-load.csv").string()}}, remove_fresh, 1)},
      {"prices of 27,973 lines of 400 characters (refused)",
       measure(
           {{tool, "prices", file, (root / "most-guide.csv").string()}}, [] {}, 1)},
  };

  std::printf("| command (26,973 cards; medians of %d runs) | ms | x dump | peak kB |\n", kRuns);
  std::printf("| --- | ---: | ---: | ---: |\n");
  std::printf("| sqlite3 1948B .dump > /dev/null | %.1f | 1.00 | %ld |\n", dump.ms,
              dump.max_rss_kb);
  for (const Row& r : rows) {
    std::printf("| vurn-cardfile %s | %.1f | %.2f | %ld |\n", r.name, r.figure.ms,
                r.figure.ms / dump.ms, r.figure.max_rss_kb);
  }
  std::filesystem::remove_all(root);
  return 0;
}
