// Each report over the largest card set, into a printer that discards.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "reports/reports.h"
#include "store/program_store.h"
#include "testing/fake_screen.h"
#include "testing/memory_printers.h"

// Times five reports end to end through ReportProgram. Each benchmark hands run_report a factory
// and the keys to type. The printers and card files are made once per run and shared by its
// iterations, while screen, report and program are built afresh inside the timed loop, so their
// construction counts in the result. A run that does not lead on to program "A" is marked as an
// error.
const std::filesystem::path& bench_big_folder();

namespace {

void run_report(benchmark::State& state, std::unique_ptr<Report> (*make)(), const char* keys) {
  DiscardingPrinters printers;
  ProgramCardFiles card_files(CardFileOptions{bench_big_folder(), 5000});
  for (auto _ : state) {
    FakeScreen screen;
    screen.type(keys);
    ReportProgram program("AB", screen, card_files, printers, make());
    const Next next = program.run({"01"});
    if (next.program_name != "A") state.SkipWithError("the report failed");
  }
  // The printers outlive the loop, so their total is divided by the iterations to give bytes per
  // report.
  state.counters["bytes"] =
      static_cast<double>(printers.bytes) / static_cast<double>(state.iterations());
}

void BM_PriceCollection(benchmark::State& s) { run_report(s, make_price_collection, ""); }
void BM_ShoppingList(benchmark::State& s) { run_report(s, make_shopping_list, ""); }
void BM_ListingByNumber(benchmark::State& s) {
  run_report(
      s, [] { return make_card_listing(Listing::by_card_number); }, "");
}
void BM_ListingByLastName(benchmark::State& s) {
  run_report(
      s, [] { return make_card_listing(Listing::by_last_name); }, "");
}
void BM_ListingBySpecialCode(benchmark::State& s) {
  // This listing gets typed input, the other four none.
  run_report(
      s, [] { return make_card_listing(Listing::by_special_code); }, "RC\n");
}
BENCHMARK(BM_PriceCollection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShoppingList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListingByNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListingByLastName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListingBySpecialCode)->Unit(benchmark::kMillisecond);

}  // namespace
