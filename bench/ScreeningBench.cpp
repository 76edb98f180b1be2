// A screening over a 3,000-stock demo database, against merely opening and reading the files the
// run reads for every stock (its index record and its weekly bar file): the ratio of the two is
// the measure, computed by BM_ScreeningOverFloor. On a warm cache; on a cold one too with
// QUELBO_BENCH_COLD=1 (as root). Steady figures want --benchmark_min_time=2; test.sh runs them
// once, briefly.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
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

// The run without any condition: code list, index lookups, loading, adjusting and skip tests, on
// as many threads as BM_Screening (one per core), so that the two compare.
void BM_RunWithoutCondition(benchmark::State& st) {
  quelbo::SharedState state;
  state.WorkDir = Db().workDir();
  quelbo::LoadMarketState(state);
  state.SearchBar = kWeek;
  for (auto _ : st)
    quelbo::RunScreening(state, quelbo::ScreeningKind::HighZone, &PassNothing, nullptr, 0);
}
BENCHMARK(BM_RunWithoutCondition)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void ReadFile(const std::string& path, long offset, char* buf, size_t size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  benchmark::DoNotOptimize(::pread(fd, buf, size, offset));
  ::close(fd);
}

// The floor: the code list, then for every code the index record and the weekly bar file.
void ReadEveryStock(const std::string& root, std::vector<char>& buf) {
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

std::string DataRoot() {
  quelbo::SharedState state;
  state.WorkDir = Db().workDir();
  quelbo::ReadDataRoot(state);
  return state.DataRoot;
}

void BM_ReadOnly(benchmark::State& st) {
  const bool cold = st.range(0) != 0;
  const std::string root = DataRoot();
  std::vector<char> buf(300 * 26);
  for (auto _ : st) {
    if (cold) DropCaches(st);
    ReadEveryStock(root, buf);
  }
}
BENCHMARK(BM_ReadOnly)->Arg(0)->ArgName("cold")->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// The ratios the header promises, in one run on a warm cache: the screening of a kind at week 300
// over the run without condition (both on one thread per core) and over the bare read. Timed is
// the screening; the counters hold the three times and the ratios.
void BM_ScreeningOverFloor(benchmark::State& st) {
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
  };
  const auto kind = static_cast<quelbo::ScreeningKind>(st.range(0));
  quelbo::SharedState state;
  state.WorkDir = Db().workDir();
  quelbo::LoadMarketState(state);
  state.SearchBar = 300;
  const std::string root = DataRoot();
  std::vector<char> buf(300 * 26);
  double screening = 0, without = 0, read = 0;
  for (auto _ : st) {
    Clock::time_point t = Clock::now();
    quelbo::RunScreening(state, kind, nullptr, 0);
    screening = seconds(t);
    t = Clock::now();
    quelbo::RunScreening(state, kind, &PassNothing, nullptr, 0);
    without = seconds(t);
    t = Clock::now();
    ReadEveryStock(root, buf);
    read = seconds(t);
    st.SetIterationTime(screening);
  }
  st.counters["screening_ms"] = screening * 1e3;
  st.counters["without_condition_ms"] = without * 1e3;
  st.counters["read_only_ms"] = read * 1e3;
  st.counters["over_without_condition"] = screening / without;
  st.counters["over_read_only"] = screening / read;
}
BENCHMARK(BM_ScreeningOverFloor)->DenseRange(1, 3)->ArgName("kind")->UseManualTime()->Unit(benchmark::kMillisecond);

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
