// Printing at 26,973 cards: each report from the Enter on the menu to the
// menu drawn again, to the printer file LPT1.PRN and to a print queue of a
// CUPS server of the benchmark's own (run as root, as CI does), the two
// taken in turns; then `vurn-cardfile pdf` of the printer file after as many
// reports B as make more than a million lines: its time and peak memory, and
// how soon it refuses the same file with a fault in its last line.
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/big_set.h"
#include "bench/measured_run.h"
#include "testing/print_server.h"
#include "testing/terminal.h"
#include "testing/test_folder.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kRuns = 21;
constexpr const char* kOptions = "BCDEF";
constexpr std::chrono::milliseconds kUserPause{150};
// Reports B appended: past a million lines of the printer file.
constexpr int kReportsForPdf = 50;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "printing_bench: %s\n", what);
    std::exit(1);
  }
}

// One report, Enter to the menu drawn again, in ms. Before it, the pause of
// a user's keys, in which the job of the report before reaches its queue.
double report_ms(Terminal& t, char option) {
  require(t.wait_for(20, 5, "Team 00 Option  "), "no menu");
  std::this_thread::sleep_for(kUserPause);
  t.send(std::string("01") + option);
  require(t.wait_for(20, 5, std::string("Team 01 Option ") + option), "no entry");
  const auto start = Clock::now();
  t.send(option == 'F' ? "\rRC\r" : "\r");
  require(t.wait_for(20, 5, "Team 00 Option  "), "no menu after the report");
  return ms_since(start);
}

void leave(Terminal& t) {
  require(t.wait_for(20, 5, "Team 00 Option  "), "no menu at the end");
  t.send("\r");
  require(t.wait_exit() == 0, "vurn ended with a failure");
}

// `vurn-cardfile pdf IN OUT`, its standard input from `in`. A child's peak
// memory counts that of the process that starts it, so it is started by this
// program run again, small, with --pdf, which prints its Outcome.
Outcome pdf_here(const std::string& input, const std::string& output, const std::string& in) {
  const Outcome o =
      spawn_and_wait({VURN_CARDFILE_BINARY, "pdf", "--paper", "letter", input, output}, in,
                     "/dev/null", "/dev/null");
  require(o.started, "no pdf");
  return o;
}

Outcome pdf(const std::string& self, const std::string& input, const std::string& output,
            const std::string& in) {
  const std::string command = "'" + self + "' --pdf '" + input + "' '" + output + "' '" + in + "'";
  FILE* answer = popen(command.c_str(), "r");
  require(answer != nullptr, "no measure of pdf");
  Outcome o;
  require(std::fscanf(answer, "%lf %ld %d", &o.ms, &o.max_rss_kb, &o.status) == 3,
          "no figures of pdf");
  pclose(answer);
  return o;
}

void print_reports(const fs::path& folder, const PrintServer* server) {
  Terminal file({VURN_BINARY}, folder);
  Terminal queue({VURN_BINARY, "--printer", "lp:capture"}, folder);
  std::printf("| report | LPT1.PRN, ms | lp:capture, ms | ratio |\n| --- | ---: | ---: | ---: |\n");
  for (const char* o = kOptions; *o; ++o) {
    std::vector<double> to_file;
    std::vector<double> to_queue;
    for (int i = -1; i < kRuns; ++i) {  // run -1 warms the caches and is not counted
      std::error_code ignored;
      fs::remove(folder / "LPT1.PRN", ignored);
      const double f = report_ms(file, *o);
      const double q = report_ms(queue, *o);
      if (i < 0) continue;
      to_file.push_back(f);
      to_queue.push_back(q);
    }
    std::printf("| %c | %.1f | %.1f | %.2f |\n", *o, median(to_file), median(to_queue),
                median(to_queue) / median(to_file));
  }
  leave(file);
  leave(queue);
  require(!server->received().empty(), "the queue received no job");
}

void pdf_of_many_reports(const std::string& self, const fs::path& folder) {
  std::error_code ignored;
  fs::remove(folder / "LPT1.PRN", ignored);
  {
    Terminal t({VURN_BINARY}, folder);
    for (int i = 0; i < kReportsForPdf; ++i) report_ms(t, 'B');
    leave(t);
  }
  const std::string prn = (folder / "LPT1.PRN").string();
  std::size_t lines = 0;
  {
    std::ifstream in(prn, std::ios::binary);
    for (char c; in.get(c);) lines += c == '\n' || c == '\f';
  }
  const std::string bad = (folder / "bad.prn").string();
  fs::copy_file(prn, bad);
  std::ofstream(bad, std::ios::app) << "\n\t";
  const std::string out = (folder / "out.pdf").string();
  std::printf("\npdf of %d reports B appended (%zu lines, %.1f MB)\n\n", kReportsForPdf, lines,
              static_cast<double>(fs::file_size(prn)) / 1e6);
  std::printf("| pdf | ms | peak kB | exit |\n| --- | ---: | ---: | ---: |\n");
  const struct {
    const char* what;
    std::string input;
    std::string in;
  } runs[] = {
      {"the file by its name", prn, "/dev/null"},
      {"the file on standard input", "-", prn},
      {"with a fault in its last line, by its name", bad, "/dev/null"},
      {"with a fault in its last line, on standard input", "-", bad},
  };
  for (const auto& r : runs) {
    fs::remove(out, ignored);
    const Outcome o = pdf(self, r.input, out, r.in);
    std::printf("| %s | %.0f | %ld | %d |\n", r.what, o.ms, o.max_rss_kb, o.status);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--pdf") {
    const Outcome o = pdf_here(argv[2], argv[3], argv[4]);
    std::printf("%f %ld %d\n", o.ms, o.max_rss_kb, o.status);
    return 0;
  }
  if (geteuid() != 0) {
    std::printf("printing_bench: SKIPPED: a CUPS server of its own needs root\n");
    return 0;
  }
  TestFolder cards;
  TestFolder server_folder;
  PrintServer server(server_folder);
  require(server.start(), "the print server did not start");
  setenv("CUPS_SERVER", server.socket().c_str(), 1);
  unsetenv("VURN_PRINTER");
  require(write_big_set(cards / "1948B"), "no card file");
  std::printf("Reports at 26,973 cards, Enter to menu, median of %d, taken in turns\n\n", kRuns);
  print_reports(cards.path(), &server);
  if (argc == 2 && std::string(argv[1]) == "--reports") return 0;  // the reports alone
  pdf_of_many_reports(fs::canonical("/proc/self/exe").string(), cards.path());
  return 0;
}
