// The weekly follow-up over a 3,000-stock demo database: all three screenings, the last 27 weeks,
// from an unread database to the sorted rows (what `quelbo-cli watch` and the window do).

#include <benchmark/benchmark.h>

#include "DemoDb.h"
#include "backtest/Backtest.h"
#include "data/SharedState.h"
#include "indicators/MarketState.h"
#include "watch/Watch.h"

namespace {

void BM_WatchThreeKinds27Weeks(benchmark::State& st) {
  quelbo::bench::Db();  // written before the clock starts
  size_t rows = 0;
  for (auto _ : st) {
    quelbo::SharedState market;
    market.WorkDir = quelbo::bench::Db().workDir();
    quelbo::LoadMarketState(market);
    const quelbo::Backtest bt = quelbo::Backtest::Load(market);
    std::vector<quelbo::WatchRow> watch =
        quelbo::WatchCandidates(bt, {}, quelbo::AllScreeningKinds(), 27);
    quelbo::SortWatchRows(watch);
    rows = watch.size();
    benchmark::DoNotOptimize(watch.data());
  }
  st.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_WatchThreeKinds27Weeks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
