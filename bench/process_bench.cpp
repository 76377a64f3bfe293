// The built programs as a user runs them, beside a yardstick taken in the same
// run: `sqlite3 REF .dump > /dev/null`, where REF is a plain SQLite file,
// `CREATE TABLE t(record BLOB)`, holding the same 26,973 records.
//
// - vurn in a pseudo-terminal: each report from the Enter on the menu to the
//   menu being back, on card files loaded in card order, shuffled, in
//   last-name order, and after random count updates through the lookup's own
//   rewrite; warm, and cold (the folder's files evicted from the
//   page cache with posix_fadvise before each run);
// - vurn-cardfile load (of records, and of the output of dump --csv) and
//   prices of 26,973 cards against the yardstick of the writes, the sqlite3
//   program writing the same card file from its own .dump (`sqlite3 NEW <
//   dump.sql`), and check against `sqlite3 FILE "PRAGMA integrity_check"`;
//   their peak memory;
// - the card file's size against the raw records; the start to the drawn
//   menu; a key's echo; one confirmed, durable update; the peak memory
//   (VmHWM) of vurn at 26,973 cards and at 48.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/big_set.h"
#include "bench/measured_run.h"
#include "catalogue/card_record.h"
#include "shell/number_pattern.h"
#include "store/program_store.h"
#include "testing/terminal.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kRuns = 5;
constexpr int kCards = 26973;
// Each one a durable commit with its syncs.
constexpr int kUpdates = 1000;
constexpr int kScreenUpdates = 50;
constexpr const char* kOptions = "BCDEF";

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Writes every file of the folder to disk and drops it from the page cache.
void evict(const fs::path& folder) {
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    const int fd = ::open(e.path().c_str(), O_RDONLY);
    if (fd < 0) continue;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

// A child's peak memory counts that of the process it was started from, so
// every program is started by a small launcher that was forked before this
// process grew. It reads a command (its arguments, each ended by a zero byte,
// then one more zero byte: the input and the output first) and answers with
// its Outcome.
struct Launcher {
  int to = -1;
  int from = -1;
};
Launcher launcher;

void start_launcher() {
  int commands[2];
  int answers[2];
  if (pipe(commands) != 0 || pipe(answers) != 0) std::exit(1);
  if (fork() == 0) {
    ::close(commands[1]);
    ::close(answers[0]);
    std::string buffer;
    char c = 0;
    while (::read(commands[0], &c, 1) == 1) {
      buffer += c;
      if (buffer.size() >= 2 && buffer[buffer.size() - 1] == '\0' &&
          buffer[buffer.size() - 2] == '\0') {
        std::vector<std::string> parts;
        std::size_t at = 0;
        for (std::size_t end; (end = buffer.find('\0', at)) < buffer.size() - 1; at = end + 1) {
          parts.push_back(buffer.substr(at, end - at));
        }
        const std::string in = parts[0];
        const std::string out = parts[1];
        parts.erase(parts.begin(), parts.begin() + 2);
        const Outcome o = spawn_and_wait(parts, in, out);
        if (::write(answers[1], &o, sizeof o) != static_cast<ssize_t>(sizeof o)) _exit(1);
        buffer.clear();
      }
    }
    _exit(0);
  }
  ::close(commands[0]);
  ::close(answers[1]);
  launcher = {commands[1], answers[0]};
}

Outcome run(const std::vector<std::string>& args, const std::string& in = "/dev/null",
            const std::string& out = "/dev/null") {
  std::string message = in + '\0' + out + '\0';
  for (const std::string& a : args) message += a + '\0';
  message += '\0';
  Outcome o;
  if (::write(launcher.to, message.data(), message.size()) !=
          static_cast<ssize_t>(message.size()) ||
      ::read(launcher.from, &o, sizeof o) != static_cast<ssize_t>(sizeof o)) {
    std::fprintf(stderr, "process_bench: the launcher is gone\n");
    std::exit(1);
  }
  return o;
}

// The median time of `runs` runs, each after `before`.
template <typename Before>
Outcome median_run(const std::vector<std::string>& args, Before before, int runs = kRuns) {
  std::vector<double> times;
  Outcome last;
  long rss = 0;
  for (int i = 0; i < runs; ++i) {
    before(i);
    last = run(args);
    if (last.status != 0) {
      std::fprintf(stderr, "process_bench: %s failed\n", args[0].c_str());
      std::exit(1);
    }
    times.push_back(last.ms);
    rss = std::max(rss, last.max_rss_kb);
  }
  last.ms = median(times);
  last.max_rss_kb = rss;
  return last;
}

long vm_hwm_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

void require(bool ok, const char* what, const Terminal& t) {
  if (!ok) {
    std::fprintf(stderr, "process_bench: %s\n%s", what, t.screen().c_str());
    std::exit(1);
  }
}

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "process_bench: %s\n", what);
    std::exit(1);
  }
}

// Each report's median time, Enter to menu, in one run of vurn, and beside
// each the yardstick's median, each of its runs taken right before a run of
// the report in the same state of the page cache: the machine is shared, and
// its speed moves from minute to minute.
struct Series {
  std::vector<double> report_ms;
  std::vector<double> yardstick_ms;
};

Series report_times(const fs::path& folder, const std::vector<std::string>& yardstick,
                    const fs::path& yardstick_folder, bool cold, long* hwm_kb = nullptr) {
  Series series;
  Terminal t({VURN_BINARY}, folder);
  for (const char* o = kOptions; *o; ++o) {
    std::vector<double> runs;
    std::vector<double> yards;
    for (int i = -1; i < kRuns; ++i) {  // run -1 warms the caches and is not counted
      require(t.wait_for(20, 5, "Team 00 Option  "), "no menu", t);
      std::error_code ignored;
      fs::remove(folder / "LPT1.PRN", ignored);
      if (!yardstick.empty()) {
        if (cold) evict(yardstick_folder);
        yards.push_back(run(yardstick).ms);
      }
      if (cold) evict(folder);
      t.send(std::string("01") + *o);
      require(t.wait_for(20, 5, std::string("Team 01 Option ") + *o), "no entry", t);
      const auto start = Clock::now();
      t.send(*o == 'F' ? "\rRC\r" : "\r");
      require(t.wait_for(20, 5, "Team 00 Option  "), "no menu after the report", t);
      if (i >= 0) runs.push_back(ms_since(start));
    }
    series.report_ms.push_back(median(runs));
    if (!yards.empty()) {
      yards.erase(yards.begin());
      series.yardstick_ms.push_back(median(yards));
    }
  }
  if (hwm_kb != nullptr) *hwm_kb = vm_hwm_kb(t.pid());
  t.send("\r");
  t.wait_exit();
  return series;
}

double start_time(const fs::path& folder) {
  std::vector<double> starts;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    Terminal t({VURN_BINARY}, folder);
    require(t.wait_for(20, 5, "Team 00 Option"), "no menu", t);
    starts.push_back(ms_since(start));
    t.send("\r");
    t.wait_exit();
  }
  return median(starts);
}

double echo_time(const fs::path& folder) {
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
  echo.send("\r");  // team 00 ends the run
  echo.wait_exit();
  return median(echoes);
}

// Random count updates as the lookup makes them: read by key, new counts,
// rewrite, each one durable. The median time of one. The cards are those of
// the big set's first `cards`.
double random_updates(const fs::path& folder, int updates, int cards = kCards) {
  ProgramCardFiles files(CardFileOptions{folder, 5000});
  const std::unique_ptr<CardFile> file = files.make();
  require(!file->open_io("1948B").is_failure(), "cannot open for the updates");
  std::mt19937 random(50000);
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(updates));
  for (int i = 0; i < updates; ++i) {
    CardRecord area;
    const auto n = static_cast<int>(random() % static_cast<unsigned>(cards));
    area.set_card_number(to_digits(static_cast<std::uint64_t>(1 + n / 27), 3));
    const int s = n % 27;
    area.set_alpha_suffix(s == 0 ? " " : std::string(1, static_cast<char>('A' + s - 1)));
    require(file->read_key(area) == FileStatus::ok(), "read_key failed");
    area.set_inventory(to_digits(random() % 10, 3));
    area.set_required(to_digits(random() % 10, 3));
    const auto start = Clock::now();
    require(file->rewrite(area) == FileStatus::ok(), "rewrite failed");
    times.push_back(ms_since(start));
  }
  file->close();
  return median(times);
}

// Stops the bench unless card `number` (no suffix) holds `inventory` copies:
// the keys of an update did confirm it.
void require_held(const fs::path& folder, unsigned number, const std::string& inventory) {
  ProgramCardFiles files(CardFileOptions{folder, 5000});
  const std::unique_ptr<CardFile> file = files.make();
  require(!file->open_io("1948B").is_failure(), "cannot open to look at the update");
  CardRecord area;
  area.set_card_number(to_digits(number, 3));
  area.set_alpha_suffix(" ");
  require(file->read_key(area) == FileStatus::ok() && area.inventory() == inventory,
          "the update was not written");
}

// Confirmed updates in vurn's lookup, screen to screen: from the keys that
// answer a card's form (new counts, the copies wanted left as they are, and
// "Y", then Enter) to the empty form
// drawn again. Cards without a suffix, numbers 1 to `numbers`; the median of
// `updates` after one that is not counted (the process's first update checks
// the whole file).
double screen_updates(const fs::path& folder, int numbers, int updates) {
  Terminal t({VURN_BINARY}, folder);
  require(t.wait_for(20, 5, "Team 00 Option"), "no menu", t);
  t.send("01A\r");
  require(t.wait_for(5, 1, "Card No 000"), "no lookup", t);
  std::mt19937 random(26);
  std::vector<double> times;
  unsigned number = 0;
  std::string inventory;
  for (int i = -1; i < updates; ++i) {
    number = 1 + static_cast<unsigned>(random() % static_cast<unsigned>(numbers));
    t.send(to_digits(number, 3) + "\r");
    require(t.wait_for(6, 12, "Player"), "no card", t);
    inventory = to_digits(random() % 10, 3);
    const auto start = Clock::now();
    t.send(inventory + "\t\tY\r");
    require(t.wait_for(5, 9, "000") && t.wait_for(6, 12, "      "), "no empty form", t);
    if (i >= 0) times.push_back(ms_since(start));
  }
  t.send("\r");
  require(t.wait_for(20, 5, "Team 00 Option"), "no menu after the lookup", t);
  t.send("\r");
  t.wait_exit();
  require_held(folder, number, inventory);
  return median(times);
}

// The first confirmed update of a run of vurn, screen to screen as above:
// vurn started (on a folder dropped from the page cache first, when `cold`),
// the lookup chosen, the card number typed a key every kKeyGapMs (a fast
// typist's pace; with `typed` false, all at once) and the card's form
// answered at once. The median of kRuns runs.
constexpr int kKeyGapMs = 100;

double first_update(const fs::path& folder, int numbers, bool cold, bool typed) {
  std::mt19937 random(36);
  std::vector<double> times;
  for (int run = 0; run < kRuns; ++run) {
    if (cold) evict(folder);
    Terminal t({VURN_BINARY}, folder);
    require(t.wait_for(20, 5, "Team 00 Option"), "no menu", t);
    t.send("01A\r");
    require(t.wait_for(5, 1, "Card No 000"), "no lookup", t);
    const unsigned number = 1 + static_cast<unsigned>(random() % static_cast<unsigned>(numbers));
    const std::string keys = to_digits(number, 3) + "\r";
    for (char key : keys) {
      if (typed) ::usleep(kKeyGapMs * 1000);
      t.send(std::string(1, key));
    }
    require(t.wait_for(6, 12, "Player"), "no card", t);
    const std::string inventory = to_digits(random() % 10, 3);
    const auto start = Clock::now();
    t.send(inventory + "\t\tY\r");
    require(t.wait_for(5, 9, "000") && t.wait_for(6, 12, "      "), "no empty form", t);
    times.push_back(ms_since(start));
    t.send("000\r");
    require(t.wait_for(20, 5, "Team 00 Option"), "no menu after the lookup", t);
    t.send("\r");
    t.wait_exit();
    require_held(folder, number, inventory);
  }
  return median(times);
}

// The first update of a run at both sizes, each way: [typed, at once][warm,
// cold][26,973 cards, 48 cards]; printed as rows of the table of figures.
using FirstUpdates = std::array<std::array<std::array<double, 2>, 2>, 2>;

FirstUpdates first_updates(const fs::path& large, const fs::path& small) {
  FirstUpdates ms{};
  for (std::size_t at_once = 0; at_once < 2; ++at_once) {
    for (std::size_t cold = 0; cold < 2; ++cold) {
      ms[at_once][cold][0] = first_update(large, 999, cold != 0, at_once == 0);
      ms[at_once][cold][1] = first_update(small, 1, cold != 0, at_once == 0);
    }
  }
  return ms;
}

void print_first_updates(const FirstUpdates& ms) {
  const char* typing[] = {"the card number typed a key every 100 ms", "the keys sent at once"};
  for (std::size_t at_once = 0; at_once < 2; ++at_once) {
    for (std::size_t cold = 0; cold < 2; ++cold) {
      const std::array<double, 2>& m = ms[at_once][cold];
      std::printf(
          "| the first update of a run of vurn, screen to screen, %s, %s (median of %d): 26,973 "
          "cards / 48 cards, ms | %.2f / %.2f | 1.5 x | %.2f |\n",
          cold != 0 ? "cold" : "warm", typing[at_once], kRuns, m[0], m[1], m[0] / m[1]);
    }
  }
}

// A guide with new prices for every card, in card order; `edition` makes
// them differ from one guide to the next.
void write_guide(const fs::path& path, const std::vector<std::string>& records, int edition) {
  std::ofstream out(path, std::ios::binary);
  out << "card_number,alpha_suffix,buy_price,sell_price\n";
  int n = 0;
  for (const std::string& r : records) {
    const int buy = 100 + (n * 7 + edition * 13) % 90000;
    const int sell = buy + 50 + edition;
    out << r.substr(0, 3) << "," << r.substr(3, 1) << "," << buy / 100 << "." << (buy % 100) / 10
        << buy % 10 << "," << sell / 100 << "." << (sell % 100) / 10 << sell % 10 << "\n";
    ++n;
  }
}

// The plain reference file, made by the sqlite3 program from SQL text.
void write_reference(const fs::path& folder, const std::vector<std::string>& records) {
  const fs::path sql = folder / "ref.sql";
  {
    std::ofstream out(sql, std::ios::binary);
    out << "BEGIN;\nCREATE TABLE t(record BLOB);\n";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const std::string& r : records) {
      out << "INSERT INTO t VALUES(X'";
      for (char c : r) {
        const auto b = static_cast<unsigned char>(c);
        out << kHex[b >> 4] << kHex[b & 0xF];
      }
      out << "');\n";
    }
    out << "COMMIT;\n";
  }
  require(run({"sqlite3", (folder / "REF").string()}, sql.c_str()).status == 0,
          "sqlite3 cannot make the reference file");
  fs::remove(sql);
}

}  // namespace

// With --writes, only the batch commands and the card file's size: the
// reports and the program's own figures are left out. With --first-update,
// only the first update of a run.
int main(int argc, char** argv) {
  const bool writes_only = argc > 1 && std::string(argv[1]) == "--writes";
  const bool first_only = argc > 1 && std::string(argv[1]) == "--first-update";
  start_launcher();
  std::string pattern = (fs::temp_directory_path() / "vurn-pbench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path root(pattern);
  const std::vector<std::string> records = big_set_records(kCards);

  // The yardstick, warm and cold.
  const fs::path ref = root / "ref";
  fs::create_directories(ref);
  write_reference(ref, records);
  const std::vector<std::string> dump_ref{"sqlite3", (ref / "REF").string(), ".dump"};
  run(dump_ref);
  const double yard_warm = median_run(dump_ref, [](int) {}).ms;
  const double yard_cold = median_run(dump_ref, [&](int) { evict(ref); }).ms;

  // The four card files.
  const char* order_names[] = {"card order", "shuffled", "last-name order", "after 1,000 updates"};
  std::array<fs::path, 4> folders;
  std::array<double, 4> size_ratio{};
  double update_ms = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    folders[k] = root / ("order" + std::to_string(k));
    fs::create_directories(folders[k]);
    const LoadOrder order = k == 1   ? LoadOrder::shuffled
                            : k == 2 ? LoadOrder::last_name
                                     : LoadOrder::card_number;
    require(load_card_file(folders[k] / "1948B", in_load_order(records, order)), "load failed");
    if (k == 3) update_ms = random_updates(folders[k], kUpdates);
    size_ratio[k] = static_cast<double>(fs::file_size(folders[k] / "1948B")) / (kCards * 100.0);
  }
  if (first_only) {
    const fs::path small = root / "small";
    fs::create_directories(small);
    require(write_big_set(small / "1948B", 48), "no small set");
    std::printf("| figure | value | limit | ratio |\n| --- | ---: | ---: | ---: |\n");
    print_first_updates(first_updates(folders[3], small));
    fs::remove_all(root);
    return 0;
  }

  // Each report, warm and cold, on each file.
  std::array<Series, 4> warm;
  std::array<Series, 4> cold;
  long hwm_large = 0;
  for (std::size_t k = 0; k < 4 && !writes_only; ++k) {
    warm[k] = report_times(folders[k], dump_ref, ref, false, k == 0 ? &hwm_large : nullptr);
    cold[k] = report_times(folders[k], dump_ref, ref, true);
  }

  // The batch commands on a file of their own.
  const fs::path batch = root / "batch";
  fs::create_directories(batch);
  const fs::path input = batch / "shuffled.txt";
  require(write_records(input, in_load_order(records, LoadOrder::shuffled)), "no input");
  const std::string card_file = (batch / "1948B").string();
  // The yardstick of the writes: the sqlite3 program writing the same card
  // file from its own .dump, one run right before each run of a command.
  require(run({VURN_CARDFILE_BINARY, "load", card_file, input.string()}).status == 0,
          "load failed");
  const std::string dump_sql = (batch / "dump.sql").string();
  const std::string all_csv = (batch / "all.csv").string();
  require(run({"sqlite3", card_file, ".dump"}, "/dev/null", dump_sql).status == 0, "no .dump");
  require(run({VURN_CARDFILE_BINARY, "dump", "--csv", card_file}, "/dev/null", all_csv).status == 0,
          "no dump --csv");
  const std::string rewritten = (batch / "NEW").string();
  std::vector<double> write_yards;
  const auto write_yardstick = [&] {
    fs::remove(rewritten);
    const Outcome o = run({"sqlite3", rewritten}, dump_sql);
    require(o.status == 0, "sqlite3 cannot write the card file from its .dump");
    write_yards.push_back(o.ms);
  };
  std::vector<double> batch_yards;  // the reading yardstick, for dump
  const auto load_of = [&](const std::string& from) {
    return median_run({VURN_CARDFILE_BINARY, "load", card_file, from}, [&](int) {
      write_yardstick();
      fs::remove(card_file);
    });
  };
  const Outcome load = load_of(input.string());
  const Outcome load_csv = load_of(all_csv);
  // Every run of prices starts from the same file: the loaded cards after one
  // kept price update (edition a), its backup folder holding no backup; each
  // run takes edition b, which changes every card's prices and adds 26,973
  // rows of history. Its yardstick is the sqlite3 program writing that same
  // starting file from its own .dump, a run right before each run of prices;
  // the yardstick of the loaded file (no history) is taken beside it too.
  write_guide(batch / "a.csv", records, 1);
  write_guide(batch / "b.csv", records, 2);
  fs::remove(card_file);
  require(run({VURN_CARDFILE_BINARY, "load", card_file, input.string()}).status == 0,
          "load failed");
  const fs::path loaded_start = batch / "loaded-start";
  fs::copy_file(card_file, loaded_start, fs::copy_options::overwrite_existing);
  require(
      run({VURN_CARDFILE_BINARY, "prices", "--no-backup", card_file, (batch / "a.csv").string()})
              .status == 0,
      "prices failed");
  const fs::path prices_start = batch / "prices-start";
  fs::copy_file(card_file, prices_start, fs::copy_options::overwrite_existing);
  const std::string prices_sql = (batch / "prices-start.sql").string();
  require(run({"sqlite3", prices_start.string(), ".dump"}, "/dev/null", prices_sql).status == 0,
          "no .dump");
  std::vector<double> price_yards;
  const fs::path backups = card_file + ".backups";
  const auto empty_backups = [&] {
    if (fs::exists(backups)) {
      for (const fs::directory_entry& e : fs::directory_iterator(backups)) fs::remove(e.path());
    }
  };
  std::vector<double> price_times;
  long prices_rss = 0;
  for (int i = 0; i < kRuns; ++i) {
    write_yardstick();
    fs::remove(rewritten);
    const Outcome y = run({"sqlite3", rewritten}, prices_sql);
    require(y.status == 0, "sqlite3 cannot write the card file from its .dump");
    price_yards.push_back(y.ms);
    batch_yards.push_back(run(dump_ref).ms);
    fs::copy_file(prices_start, card_file, fs::copy_options::overwrite_existing);
    empty_backups();
    ::sync();
    const Outcome o = run({VURN_CARDFILE_BINARY, "prices", card_file, (batch / "b.csv").string()});
    require(o.status == 0, "prices failed");
    price_times.push_back(o.ms);
    prices_rss = std::max(prices_rss, o.max_rss_kb);
  }
  // The first update of a freshly loaded file (edition a, every card), with
  // its backup, against the loaded file's own yardstick taken right before.
  std::vector<double> first_times;
  std::vector<double> first_yards;
  long first_rss = 0;
  for (int i = 0; i < kRuns; ++i) {
    write_yardstick();
    first_yards.push_back(write_yards.back());
    fs::copy_file(loaded_start, card_file, fs::copy_options::overwrite_existing);
    empty_backups();
    ::sync();
    const Outcome o = run({VURN_CARDFILE_BINARY, "prices", card_file, (batch / "a.csv").string()});
    require(o.status == 0, "prices failed");
    first_times.push_back(o.ms);
    first_rss = std::max(first_rss, o.max_rss_kb);
  }
  const double first_ms = median(first_times);
  const double first_yard = median(first_yards);
  prices_rss = std::max(prices_rss, first_rss);
  const double prices_ms = median(price_times);
  const double yard_prices = median(price_yards);
  const double yard_write = median(write_yards);
  const double yard_batch = median(batch_yards);
  // The writes in any order: prices with a guide in no order of the file's
  // (the records shuffled; from the same starting file, beside its own
  // yardstick), and load --replace as a user runs it, with its backup and
  // with --no-backup, over the loaded file (in shuffled order) of the cards
  // in card order, each with one more copy held: every row differs, in its
  // record and its place.
  write_guide(batch / "b-shuffled.csv", in_load_order(records, LoadOrder::shuffled), 2);
  std::vector<std::string> recounted = records;
  for (std::string& r : recounted) {
    char& last_digit = r[card_layout::inventory.offset + card_layout::inventory.width - 1];
    last_digit = last_digit == '9' ? '0' : static_cast<char>(last_digit + 1);
  }
  const fs::path recounted_input = batch / "recounted.txt";
  require(write_records(recounted_input, recounted), "no input");
  const auto any_order = [&](const fs::path& start, const std::string& sql,
                             const std::vector<std::string>& command) {
    std::vector<double> times;
    std::vector<double> yards;
    Outcome o;
    for (int i = 0; i < kRuns; ++i) {
      fs::remove(rewritten);
      const Outcome y = run({"sqlite3", rewritten}, sql);
      require(y.status == 0, "sqlite3 cannot write the card file from its .dump");
      yards.push_back(y.ms);
      fs::copy_file(start, card_file, fs::copy_options::overwrite_existing);
      empty_backups();
      ::sync();
      const Outcome c = run(command);
      require(c.status == 0, "a write in any order failed");
      times.push_back(c.ms);
      o.max_rss_kb = std::max(o.max_rss_kb, c.max_rss_kb);
    }
    o.ms = median(times);
    return std::pair{o, median(yards)};
  };
  const auto [shuffled_prices, shuffled_prices_yard] =
      any_order(prices_start, prices_sql,
                {VURN_CARDFILE_BINARY, "prices", card_file, (batch / "b-shuffled.csv").string()});
  const auto [replace, replace_yard] =
      any_order(loaded_start, dump_sql,
                {VURN_CARDFILE_BINARY, "load", "--replace", card_file, recounted_input.string()});
  const auto [replace_bare, replace_bare_yard] =
      any_order(loaded_start, dump_sql,
                {VURN_CARDFILE_BINARY, "load", "--replace", "--no-backup", card_file,
                 recounted_input.string()});
  // Check and SQLite's own integrity check take turns, so that both meet the
  // machine in the same state.
  std::vector<double> check_times;
  std::vector<double> integrity_times;
  long check_rss = 0;
  for (int i = 0; i <= kRuns; ++i) {
    const Outcome c = run({VURN_CARDFILE_BINARY, "check", card_file});
    const Outcome ic = run({"sqlite3", card_file, "PRAGMA integrity_check"});
    require(c.status == 0 && ic.status == 0, "check failed");
    if (i == 0) continue;  // warms the caches
    check_times.push_back(c.ms);
    integrity_times.push_back(ic.ms);
    check_rss = std::max(check_rss, c.max_rss_kb);
  }
  Outcome check;
  check.ms = median(check_times);
  check.max_rss_kb = check_rss;
  Outcome integrity;
  integrity.ms = median(integrity_times);
  const Outcome dump_file = median_run({VURN_CARDFILE_BINARY, "dump", card_file}, [](int) {});

  // The program itself on the card-order file, and at 48 cards.
  double start_ms = 0;
  double echo_ms = 0;
  long hwm_small = 0;
  double update_small_ms = 0;
  double screen_large_ms = 0;
  double screen_small_ms = 0;
  FirstUpdates first_update_ms{};
  if (!writes_only) {
    start_ms = start_time(folders[0]);
    echo_ms = echo_time(folders[0]);
    const fs::path small = root / "small";
    fs::create_directories(small);
    require(write_big_set(small / "1948B", 48), "no small set");
    report_times(small, {}, ref, false, &hwm_small);
    // The update at both sizes, in-process and screen to screen.
    update_small_ms = random_updates(small, kUpdates, 48);
    screen_large_ms = screen_updates(folders[3], 999, kScreenUpdates);
    screen_small_ms = screen_updates(small, 1, kScreenUpdates);
    first_update_ms = first_updates(folders[3], small);
  }

  std::printf(
      "Yardstick: sqlite3 REF .dump > /dev/null, median of %d: %.1f ms warm, %.1f ms cold\n\n",
      kRuns, yard_warm, yard_cold);
  if (!writes_only) {
    std::printf(
        "Reports, Enter to menu, 26,973 cards: ms (ratio to the yardstick's runs taken beside "
        "them; limit 0.4)\n\n");
    std::printf("| report | cache |");
    for (const char* n : order_names) std::printf(" %s |", n);
    std::printf("\n| --- | --- | ---: | ---: | ---: | ---: |\n");
    const char* names[] = {"B collection price", "C shopping list", "D all by number",
                           "E all by last name", "F by special code RC"};
    for (std::size_t r = 0; r < 5; ++r) {
      for (int c = 0; c < 2; ++c) {
        std::printf("| %s | %s |", names[r], c == 0 ? "warm" : "cold");
        for (std::size_t k = 0; k < 4; ++k) {
          const Series& s = c == 0 ? warm[k] : cold[k];
          std::printf(" %.1f (%.2f) |", s.report_ms[r], s.report_ms[r] / s.yardstick_ms[r]);
        }
        std::printf("\n");
      }
    }
  }
  std::printf(
      "\nBatch commands: the yardstick of the writes (sqlite3 NEW < dump.sql, the card file's own "
      ".dump) beside them, median %.1f ms; of the reads, median %.1f ms\n",
      yard_write, yard_batch);
  std::printf("\n| figure | value | limit | ratio |\n| --- | ---: | ---: | ---: |\n");
  std::printf("| load of 26,973 shuffled cards (records), ms | %.1f | 0.5 x writes | %.2f |\n",
              load.ms, load.ms / yard_write);
  std::printf("| load of the output of dump --csv, ms | %.1f | 0.5 x writes | %.2f |\n",
              load_csv.ms, load_csv.ms / yard_write);
  std::printf(
      "| prices of 26,973 cards with its backup, ms (yardstick of its starting file, %.1f ms) | "
      "%.1f | 1.0 x writes | %.2f |\n",
      yard_prices, prices_ms, prices_ms / yard_prices);
  std::printf(
      "| the same against the yardstick of the loaded file, no history (%.1f ms) | %.1f | 1.0 x "
      "writes | %.2f |\n",
      yard_write, prices_ms, prices_ms / yard_write);
  std::printf(
      "| first prices of the loaded file with its backup, ms (the loaded file's yardstick beside "
      "it, %.1f ms) | %.1f | 1.0 x writes | %.2f |\n",
      first_yard, first_ms, first_ms / first_yard);
  std::printf(
      "| prices of 26,973 cards, the guide shuffled, with its backup, ms (yardstick of its "
      "starting file, %.1f ms) | %.1f | 1.0 x writes | %.2f |\n",
      shuffled_prices_yard, shuffled_prices.ms, shuffled_prices.ms / shuffled_prices_yard);
  std::printf(
      "| load --replace of 26,973 cards, every row changed, with its backup, ms (the loaded "
      "file's yardstick beside it, %.1f ms) | %.1f | 0.75 x writes | %.2f |\n",
      replace_yard, replace.ms, replace.ms / replace_yard);
  std::printf(
      "| the same with --no-backup, ms (the loaded file's yardstick beside it, %.1f ms) | %.1f | "
      "0.5 x writes | %.2f |\n",
      replace_bare_yard, replace_bare.ms, replace_bare.ms / replace_bare_yard);
  std::printf("| check, ms / sqlite3 PRAGMA integrity_check, ms | %.1f / %.1f | 1.2 x | %.2f |\n",
              check.ms, integrity.ms, check.ms / integrity.ms);
  std::printf("| dump, ms (no goal) | %.1f | | %.2f x reads |\n", dump_file.ms,
              dump_file.ms / yard_batch);
  const long most = std::max({load.max_rss_kb, load_csv.max_rss_kb, prices_rss, check.max_rss_kb});
  std::printf(
      "| peak memory, kB: load / load of CSV / prices / check | %ld / %ld / %ld / %ld | 16384 | "
      "%.2f |\n",
      load.max_rss_kb, load_csv.max_rss_kb, prices_rss, check.max_rss_kb,
      static_cast<double>(most) / 16384.0);
  const long most_any_order =
      std::max({shuffled_prices.max_rss_kb, replace.max_rss_kb, replace_bare.max_rss_kb});
  std::printf(
      "| peak memory, kB: prices of the shuffled guide / load --replace / with --no-backup | %ld / "
      "%ld / %ld | 16384 | %.2f |\n",
      shuffled_prices.max_rss_kb, replace.max_rss_kb, replace_bare.max_rss_kb,
      static_cast<double>(most_any_order) / 16384.0);
  for (std::size_t k = 0; k < 4; ++k) {
    std::printf("| card file / raw records, %s | %.2f | 2.6 | %.2f |\n", order_names[k],
                size_ratio[k], size_ratio[k] / 2.6);
  }
  if (writes_only) {
    fs::remove_all(root);
    return 0;
  }
  std::printf(
      "| peak memory VmHWM of vurn, kB: 26,973 cards / 48 cards | %ld / %ld | 1.25 x | %.2f |\n",
      hwm_large, hwm_small, static_cast<double>(hwm_large) / static_cast<double>(hwm_small));
  std::printf("| key to echo on the screen, ms (median of 50) | %.2f | 5 | %.2f |\n", echo_ms,
              echo_ms / 5);
  std::printf(
      "| one confirmed, durable update, ms (median of %d): 26,973 cards / 48 cards | %.2f / %.2f "
      "| 1.5 x | %.2f |\n",
      kUpdates, update_ms, update_small_ms, update_ms / update_small_ms);
  std::printf(
      "| the same, screen to screen in vurn (median of %d): 26,973 cards / 48 cards | %.2f / %.2f "
      "| 1.5 x | %.2f |\n",
      kScreenUpdates, screen_large_ms, screen_small_ms, screen_large_ms / screen_small_ms);
  print_first_updates(first_update_ms);
  std::printf("| start to drawn menu, ms | %.1f | | |\n", start_ms);
  fs::remove_all(root);
  return 0;
}
