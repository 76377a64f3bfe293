// A prototype, not a product: what a card file that keeps several records in
// one row would gain and cost against version 4 (one row a card). Over the
// records of a version-4 file (argv[1]) it makes files of 8 records a row
// (WITHOUT ROWID, 800 bytes, the most that such a table keeps on its page)
// and of 40 a row (a rowid table, 4,000 bytes, its most on a 4 KiB page),
// without version 4's last-name copy, and one of 8 a row with that copy in
// groups of its own, and measures on each, in the programs' 256 KiB page
// cache: a pass in key order (and in last-name order where there is one) that
// checks and copies every record, a read by key, and a durable count update
// (its time and the bytes it writes; both copies where there are two). Not part of the build: g++
// -O3 -std=c++20 bench/prototypes/records_per_row.cpp -lsqlite3 -o records_per_row, then
// ./records_per_row CARDFILE FOLDER (the folder gets its copies).
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSize = 100;

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
void ok(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}
void exec(sqlite3* db, const char* sql) {
  ok(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}

// The rule of a sound record, plainly: digits where numbers are, printable
// everywhere.
bool sound(const char* r) {
  for (int i = 0; i < kSize; ++i) {
    const bool digit_place = i < 3 || (i >= 43 && i < 61);
    if (digit_place ? (r[i] < '0' || r[i] > '9') : (r[i] < ' ' || r[i] > '~')) return false;
  }
  return true;
}

long written_bytes() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = 0;
  while (io >> key >> value) {
    if (key == "wchar:") return value;
  }
  return 0;
}

sqlite3* open(const std::string& path) {
  sqlite3* db = nullptr;
  ok(sqlite3_open(path.c_str(), &db), db, "open");
  exec(db, "PRAGMA cache_size = -256; PRAGMA synchronous = FULL");
  return db;
}

std::vector<std::string> records_of(const char* v4) {
  sqlite3* db = open(v4);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT record FROM card ORDER BY card_key", -1, &st, nullptr);
  std::vector<std::string> out;
  while (sqlite3_step(st) == SQLITE_ROW) {
    out.emplace_back(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                     static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// A record's place in last-name order, as version 4's index sorts it (there by
// its place in the write order after the name; here by its key).
std::string name_key(const std::string& record) {
  return record.substr(15, 20) + record.substr(0, 4);
}

// The records in groups of `per_row`, in key order; with `names`, a second
// copy in groups in last-name order, as version 4 keeps a copy in its index.
void make_grouped(const std::string& path, std::vector<std::string> records, int per_row,
                  bool names) {
  std::remove(path.c_str());
  sqlite3* db = open(path);
  if (names) {
    exec(db,
         "CREATE TABLE name_group (first_key BLOB PRIMARY KEY, records BLOB NOT NULL) WITHOUT "
         "ROWID");
  }
  exec(db, per_row <= 8 ? "CREATE TABLE card_group (first_key BLOB PRIMARY KEY, records BLOB NOT "
                          "NULL) WITHOUT ROWID"
                        : "CREATE TABLE card_group (n INTEGER PRIMARY KEY, first_key BLOB NOT NULL "
                          "UNIQUE, records BLOB NOT NULL)");
  exec(db, "BEGIN");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     per_row <= 8 ? "INSERT INTO card_group (first_key, records) VALUES (?1, ?2)"
                                  : "INSERT INTO card_group (first_key, records) VALUES (?1, ?2)",
                     -1, &st, nullptr);
  for (std::size_t i = 0; i < records.size(); i += static_cast<std::size_t>(per_row)) {
    std::string group;
    for (std::size_t j = i; j < std::min(records.size(), i + static_cast<std::size_t>(per_row));
         ++j)
      group += records[j];
    sqlite3_bind_blob(st, 1, records[i].data(), 4, SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, group.data(), static_cast<int>(group.size()), SQLITE_TRANSIENT);
    ok(sqlite3_step(st), db, "insert");
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  if (names) {
    std::sort(records.begin(), records.end(),
              [](const std::string& a, const std::string& b) { return name_key(a) < name_key(b); });
    sqlite3_prepare_v2(db, "INSERT INTO name_group VALUES (?1, ?2)", -1, &st, nullptr);
    for (std::size_t i = 0; i < records.size(); i += static_cast<std::size_t>(per_row)) {
      std::string group;
      for (std::size_t j = i; j < std::min(records.size(), i + static_cast<std::size_t>(per_row));
           ++j) {
        group += records[j];
      }
      const std::string first = name_key(records[i]);
      sqlite3_bind_blob(st, 1, first.data(), static_cast<int>(first.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(st, 2, group.data(), static_cast<int>(group.size()), SQLITE_TRANSIENT);
      ok(sqlite3_step(st), db, "insert");
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
  }
  exec(db, "COMMIT");
  exec(db, "VACUUM");
  sqlite3_close(db);
}

// In a write transaction: the name copy's record of `card` gets the byte at
// 57 that the key-order copy got.
void write_name_copy(sqlite3* db, const std::string& card, char count) {
  sqlite3_stmt* read = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT records, first_key FROM name_group WHERE first_key <= ?1 ORDER BY "
                     "first_key DESC LIMIT 1",
                     -1, &read, nullptr);
  const std::string key = name_key(card);
  sqlite3_bind_blob(read, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  ok(sqlite3_step(read), db, "read names");
  std::string row(static_cast<const char*>(sqlite3_column_blob(read, 0)),
                  static_cast<std::size_t>(sqlite3_column_bytes(read, 0)));
  const std::string first(static_cast<const char*>(sqlite3_column_blob(read, 1)),
                          static_cast<std::size_t>(sqlite3_column_bytes(read, 1)));
  sqlite3_finalize(read);
  std::size_t at = 0;
  while (row.compare(at, 4, card, 0, 4) != 0) at += kSize;
  row[at + 57] = count;
  sqlite3_stmt* write = nullptr;
  sqlite3_prepare_v2(db, "UPDATE name_group SET records = ?2 WHERE first_key = ?1", -1, &write,
                     nullptr);
  sqlite3_bind_blob(write, 1, first.data(), static_cast<int>(first.size()), SQLITE_STATIC);
  sqlite3_bind_blob(write, 2, row.data(), static_cast<int>(row.size()), SQLITE_STATIC);
  ok(sqlite3_step(write), db, "write names");
  sqlite3_finalize(write);
}

struct Figures {
  double pass_ms, name_pass_ms, read_ms, update_ms;
  long update_bytes;
  long file_bytes;
};

// The median time of a pass of `sql` that checks and copies every record.
double pass_time(sqlite3* db, const char* sql, bool v4, std::size_t cards) {
  sqlite3_stmt* pass = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &pass, nullptr);
  std::vector<double> times;
  char area[kSize];
  long sum = 0;
  for (int run = 0; run < 21; ++run) {
    const auto t = Clock::now();
    std::size_t n = 0;
    while (sqlite3_step(pass) == SQLITE_ROW) {
      const char* p = static_cast<const char*>(sqlite3_column_blob(pass, 0));
      const int bytes = sqlite3_column_bytes(pass, 0);
      if (v4) {
        const char* key = static_cast<const char*>(sqlite3_column_blob(pass, 1));
        if (sqlite3_column_bytes(pass, 1) != 4 || std::memcmp(key, p, 4) != 0) std::exit(2);
      }
      for (int at = 0; at + kSize <= bytes; at += kSize, ++n) {
        if (!sound(p + at)) std::exit(3);
        std::memcpy(area, p + at, kSize);
        sum += area[57];
      }
    }
    sqlite3_reset(pass);
    if (n != cards) std::exit(4);
    if (run > 0) times.push_back(ms_since(t));
  }
  sqlite3_finalize(pass);
  if (sum == 42) std::puts("");
  return median(times);
}

Figures measure(const std::string& path, bool v4, bool names,
                const std::vector<std::string>& records) {
  Figures f{};
  sqlite3* db = open(path);
  const char* pass_sql = v4 ? "SELECT record, card_key FROM card ORDER BY card_key"
                            : "SELECT records FROM card_group ORDER BY first_key";
  const char* read_sql = v4 ? "SELECT record, card_key FROM card WHERE card_key = ?1"
                            : "SELECT records, first_key FROM card_group WHERE first_key <= ?1 "
                              "ORDER BY first_key DESC LIMIT 1";
  const char* write_sql = v4 ? "UPDATE card SET record = ?2 WHERE card_key = ?1"
                             : "UPDATE card_group SET records = ?2 WHERE first_key = ?1";
  sqlite3_stmt *read = nullptr, *write = nullptr;
  sqlite3_prepare_v2(db, read_sql, -1, &read, nullptr);
  sqlite3_prepare_v2(db, write_sql, -1, &write, nullptr);
  f.pass_ms = pass_time(db, pass_sql, v4, records.size());
  if (v4) {
    f.name_pass_ms =
        pass_time(db, "SELECT record, card_key FROM card ORDER BY substr(record, 16, 20), seq",
                  true, records.size());
  } else if (names) {
    f.name_pass_ms =
        pass_time(db, "SELECT records FROM name_group ORDER BY first_key", false, records.size());
  }
  std::vector<double> times;
  std::mt19937 random(5);
  times.clear();
  std::vector<double> writes;
  std::vector<long> bytes;
  for (int i = 0; i < 201; ++i) {
    const std::string& card = records[random() % records.size()];
    auto t = Clock::now();
    exec(db, "BEGIN IMMEDIATE");
    sqlite3_bind_blob(read, 1, card.data(), 4, SQLITE_STATIC);
    ok(sqlite3_step(read), db, "read");
    std::string row(static_cast<const char*>(sqlite3_column_blob(read, 0)),
                    static_cast<std::size_t>(sqlite3_column_bytes(read, 0)));
    std::string key = v4 ? card.substr(0, 4)
                         : std::string(static_cast<const char*>(sqlite3_column_blob(read, 1)), 4);
    sqlite3_reset(read);
    const double read_ms = ms_since(t);
    std::size_t at = 0;
    while (row.compare(at, 4, card, 0, 4) != 0) at += kSize;
    row[at + 57] = static_cast<char>('0' + i % 10);
    const long before = written_bytes();
    sqlite3_bind_blob(write, 1, key.data(), 4, SQLITE_STATIC);
    sqlite3_bind_blob(write, 2, row.data(), static_cast<int>(row.size()), SQLITE_STATIC);
    ok(sqlite3_step(write), db, "write");
    sqlite3_reset(write);
    if (names) write_name_copy(db, card, row[at + 57]);
    exec(db, "COMMIT");
    if (i > 0) {
      times.push_back(read_ms);
      writes.push_back(ms_since(t));
      bytes.push_back(written_bytes() - before);
    }
  }
  f.read_ms = median(times);
  f.update_ms = median(writes);
  std::sort(bytes.begin(), bytes.end());
  f.update_bytes = bytes[bytes.size() / 2];
  sqlite3_finalize(read);
  sqlite3_finalize(write);
  sqlite3_stmt* size = nullptr;
  sqlite3_prepare_v2(db, "SELECT page_count * page_size FROM pragma_page_count, pragma_page_size",
                     -1, &size, nullptr);
  sqlite3_step(size);
  f.file_bytes = sqlite3_column_int64(size, 0);
  sqlite3_finalize(size);
  sqlite3_close(db);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 1;
  const std::vector<std::string> records = records_of(argv[1]);
  const std::string folder = argv[2];
  const std::string v4 = folder + "/v4";
  {
    std::ifstream in(argv[1], std::ios::binary);
    std::ofstream out(v4, std::ios::binary);
    out << in.rdbuf();
  }
  make_grouped(folder + "/g8", records, 8, false);
  make_grouped(folder + "/g8n", records, 8, true);
  make_grouped(folder + "/g40", records, 40, false);
  std::printf(
      "| layout | pass by key, ms | pass by last name, ms | read by key, ms | durable update, ms "
      "| bytes written by an update | file, bytes |\n| --- | ---: | ---: | ---: | ---: | ---: | "
      "---: |\n");
  struct Layout {
    const char* name;
    std::string path;
    bool v4;
    bool names;
  };
  const Layout layouts[] = {
      {"version 4, a row a card, its last-name index a copy", v4, true, true},
      {"8 records a row, no last-name copy", folder + "/g8", false, false},
      {"8 records a row, a last-name copy in groups of 8", folder + "/g8n", false, true},
      {"40 records a row, no last-name copy", folder + "/g40", false, false}};
  for (const Layout& l : layouts) {
    const Figures f = measure(l.path, l.v4, l.names && !l.v4, records);
    std::printf("| %s | %.2f | %.2f | %.3f | %.2f | %ld | %ld |\n", l.name, f.pass_ms,
                f.name_pass_ms, f.read_ms, f.update_ms, f.update_bytes, f.file_bytes);
  }
  return 0;
}
