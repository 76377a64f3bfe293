// The card-file operations on the largest card set.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <random>

#include "bench/big_set.h"
#include "shell/number_pattern.h"
#include "store/program_store.h"

namespace {

// Built on the first call and shared by the benchmarks after it, so the load is paid for once and
// outside their timed loops. BM_Rewrite changes the counts in this file, but not its keys.
const std::filesystem::path& big_folder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vurn-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    if (!write_big_set(std::filesystem::path(pattern) / "1948B")) std::abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

// Draws a number from 1 to 999 and one of 27 suffixes. The full big set has a card for each such
// pair, so a failed read of this key is an error.
CardRecord random_key(std::mt19937& random) {
  CardRecord area;
  area.set_card_number(to_digits(1 + random() % 999, 3));
  const auto s = random() % 27;
  area.set_alpha_suffix(s == 0 ? " " : std::string(1, static_cast<char>('A' + s - 1)));
  return area;
}

// Opening the file comes before the loop and is not timed; making the random key is, along with
// the read.
void BM_ReadKey(benchmark::State& state) {
  ProgramCardFiles files(CardFileOptions{big_folder(), 5000});
  const std::unique_ptr<CardFile> made = files.make();
  CardFile& file = *made;
  file.open_io("1948B");
  std::mt19937 random(1);
  for (auto _ : state) {
    CardRecord area = random_key(random);
    if (!(file.read_key(area) == FileStatus::ok())) state.SkipWithError("read_key failed");
    benchmark::DoNotOptimize(area);
  }
}
BENCHMARK(BM_ReadKey);

// One durable transaction per rewrite: the figure is mostly the disk's sync.
void BM_Rewrite(benchmark::State& state) {
  ProgramCardFiles files(CardFileOptions{big_folder(), 5000});
  const std::unique_ptr<CardFile> made = files.make();
  CardFile& file = *made;
  file.open_io("1948B");
  std::mt19937 random(2);
  for (auto _ : state) {
    CardRecord area = random_key(random);
    // Fills in the rest of the record, so that the rewrite changes the inventory alone. This read
    // is timed too.
    file.read_key(area);
    area.set_inventory(to_digits(random() % 1000, 3));
    if (!(file.rewrite(area) == FileStatus::ok())) state.SkipWithError("rewrite failed");
  }
}
BENCHMARK(BM_Rewrite)->Unit(benchmark::kMillisecond);

void BM_FullPass(benchmark::State& state) {
  const auto key = state.range(0) == 0 ? KeyOfReference::card_key : KeyOfReference::last_name;
  ProgramCardFiles files(CardFileOptions{big_folder(), 5000});
  const std::unique_ptr<CardFile> made = files.make();
  CardFile& file = *made;
  file.open_io("1948B");
  std::int64_t cards = 0;
  for (auto _ : state) {
    // A fresh area for each pass, so that each starts from the same key and not from where the
    // last one ended.
    CardRecord area = CardRecord::from_bytes(std::string(100, '\0'));
    file.start_after(key, area);
    while (!file.read_next(area).is_end_of_file()) ++cards;
  }
  // The count has added up over all passes; the library divides it by the total time to give cards
  // per second.
  state.SetItemsProcessed(cards);
  state.SetLabel(key == KeyOfReference::card_key ? "card key" : "last name");
}
BENCHMARK(BM_FullPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Gives code outside this unit the folder, which the unnamed namespace hides.
const std::filesystem::path& bench_big_folder() { return big_folder(); }
