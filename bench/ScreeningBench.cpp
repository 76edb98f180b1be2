// A screening over a 3,000-stock demo database, against merely opening and reading the files the
// run reads for every stock (its index record and its weekly bar file): the ratio of the two is
// the measure. On a warm cache; on a cold one too with QUELBO_BENCH_COLD=1 (as root).
// Steady figures want --benchmark_min_time=2; test.sh runs them once, briefly.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/DataStore.h"
#include "data/SharedState.h"
#include "DemoDb.h"
#include "indicators/MarketState.h"
#include "screening/RunScreening.h"

namespace {

constexpr float kWeek = 250;  // the run without condition

using quelbo::bench::Db;

// Empties the page cache outside the timing (root only), so that the next iteration reads from
// the disk.
void DropCaches(benchmark::State& st) {
  st.PauseTiming();
  ::sync();
  const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  if (fd < 0 || ::write(fd, "3", 1) != 1) st.SkipWithError("cannot drop the page cache (root only)");
  if (fd >= 0) ::close(fd);
  st.ResumeTiming();
}

// What `quelbo-cli screen KIND --slot WEEK` does after parsing its arguments.
void BM_Screening(benchmark::State& st) {
  const auto kind = static_cast<quelbo::ScreeningKind>(st.range(0));
  const auto week = static_cast<float>(st.range(1));
  const bool cold = st.range(2) != 0;
  quelbo::SharedState state;
  state.WorkDir = Db().workDir();
  size_t passed = 0;
  for (auto _ : st) {
    if (cold) DropCaches(st);
    quelbo::LoadMarketState(state);
    state.SearchBar = week;
    state.CursorOffset = week - 50;
    quelbo::FindSearchMonth(state);
    passed = quelbo::RunScreening(state, kind).stocks.size();
  }
  st.counters["passed"] = static_cast<double>(passed);
}
BENCHMARK(BM_Screening)
    ->ArgsProduct({{1, 2, 3}, {100, 300}, {0}})
    ->ArgNames({"kind", "week", "cold"})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void PassNothing(int16_t&, quelbo::SharedState&) {}

// The run without any condition: code list, index lookups, loading, adjusting and skip tests.
void BM_RunWithoutCondition(benchmark::State& st) {
  quelbo::SharedState state;
  state.WorkDir = Db().workDir();
  quelbo::LoadMarketState(state);
  state.SearchBar = kWeek;
  for (auto _ : st)
    quelbo::RunScreening(state, quelbo::ScreeningKind::HighZone, &PassNothing, nullptr);
}
BENCHMARK(BM_RunWithoutCondition)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void ReadFile(const std::string& path, long offset, char* buf, size_t size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  benchmark::DoNotOptimize(::pread(fd, buf, size, offset));
  ::close(fd);
}

// The floor: the code list, then for every code the index record and the weekly bar file.
void BM_ReadOnly(benchmark::State& st) {
  const bool cold = st.range(0) != 0;
  quelbo::SharedState state;
  state.WorkDir = Db().workDir();
  quelbo::ReadDataRoot(state);
  const std::string root = state.DataRoot;
  std::vector<char> buf(300 * 26);
  for (auto _ : st) {
    if (cold) DropCaches(st);
    const std::vector<float> codes = quelbo::ReadCodeList(root + "KARAURI.TBL");
    for (float code : codes) {
      if (code < 1301) continue;
      quelbo::IndexLocation where;
      if (!quelbo::IndexLocationOf(root, code, where)) continue;
      ReadFile(where.path, (where.record - 1) * 20L, buf.data(), 20);
      ReadFile(quelbo::BarFilePath(root, code, quelbo::kWeekly), 0, buf.data(), buf.size());
      benchmark::DoNotOptimize(buf.data());
    }
  }
}
BENCHMARK(BM_ReadOnly)->Arg(0)->ArgName("cold")->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// On a cold cache, only when QUELBO_BENCH_COLD is set (it needs root and empties the page cache
// of the whole machine): the bare read and each kind at week 300, side by side.
const bool kColdRegistered = [] {
  if (!std::getenv("QUELBO_BENCH_COLD")) return false;
  for (int kind = 1; kind <= 3; ++kind)
    benchmark::RegisterBenchmark("BM_Screening", BM_Screening)
        ->Args({kind, 300, 1})
        ->ArgNames({"kind", "week", "cold"})
        ->MeasureProcessCPUTime()
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
  benchmark::RegisterBenchmark("BM_ReadOnly", BM_ReadOnly)
      ->Arg(1)
      ->ArgName("cold")
      ->MeasureProcessCPUTime()
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
  return true;
}();

}  // namespace
