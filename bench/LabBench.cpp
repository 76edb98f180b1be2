// The strategy lab on the 3,000-stock demo: a 13 x 5 sweep of one kind over every week on two
// threads, beside the back-test of the three kinds with the defaults. Wall and CPU time are both
// reported: on a busy machine the wall time alone says little.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include "DemoDb.h"
#include "backtest/Backtest.h"
#include "data/SharedState.h"
#include "lab/Sweep.h"
#include "indicators/MarketState.h"

namespace {

using quelbo::bench::Db;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

const quelbo::Backtest& Loaded() {
  static const quelbo::Backtest bt = [] {
    quelbo::SharedState market;
    market.WorkDir = Db().workDir();
    quelbo::LoadMarketState(market);
    return quelbo::Backtest::Load(market, nullptr, 2);
  }();
  return bt;
}

void Sweep(benchmark::State& st, quelbo::ScreeningKind kind) {
  const quelbo::Backtest& bt = Loaded();
  quelbo::SweepOptions o;
  o.kind = kind;
  o.vary = {quelbo::ParseSweepAxis("gauge=89:95:0.5"), quelbo::ParseSweepAxis("months=2:6:1")};
  o.split = 0.7;
  o.threads = 2;
  double cpu = 0;
  for (auto _ : st) {
    const double c0 = CpuSeconds();
    const quelbo::SweepResult r = quelbo::RunSweep(bt, o, "");
    cpu += CpuSeconds() - c0;
    benchmark::DoNotOptimize(r.best);
  }
  st.counters["cells"] = 65;
  st.counters["cpu_s"] = cpu / static_cast<double>(st.iterations());
}

void BM_Sweep13x5Search1(benchmark::State& st) { Sweep(st, quelbo::ScreeningKind::ShortSearch1); }
void BM_Sweep13x5HighZone(benchmark::State& st) { Sweep(st, quelbo::ScreeningKind::HighZone); }
BENCHMARK(BM_Sweep13x5Search1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Sweep13x5HighZone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One cell of a sweep beside the standard run: what every further combination costs.
void BM_OneMovedRunSearch1(benchmark::State& st) {
  const quelbo::Backtest& bt = Loaded();
  quelbo::BacktestSettings settings;
  settings.screening.gauge1 = 91;
  for (auto _ : st) {
    const quelbo::BacktestRun r = bt.run(quelbo::ScreeningKind::ShortSearch1, 51, 300, settings, 1, false, false);
    benchmark::DoNotOptimize(r.weeks.size());
  }
}
BENCHMARK(BM_OneMovedRunSearch1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Load and the three kinds with the defaults, as `backtest` runs them, on two threads.
void BM_LoadAndThreeKindsStandard(benchmark::State& st) {
  Db();
  double cpu = 0;
  for (auto _ : st) {
    const double c0 = CpuSeconds();
    quelbo::SharedState market;
    market.WorkDir = Db().workDir();
    quelbo::LoadMarketState(market);
    const quelbo::Backtest bt = quelbo::Backtest::Load(market, nullptr, 2);
    for (auto kind : {quelbo::ScreeningKind::ShortSearch1, quelbo::ScreeningKind::ShortSearch2,
                      quelbo::ScreeningKind::HighZone})
      benchmark::DoNotOptimize(bt.run(kind, bt.firstWeek(), bt.lastWeek(), 2).all.candidates);
    cpu += CpuSeconds() - c0;
  }
  st.counters["cpu_s"] = cpu / static_cast<double>(st.iterations());
}
BENCHMARK(BM_LoadAndThreeKindsStandard)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
