// The back-test of all three screenings over every week of a 3,000-stock demo database, beside
// the week-by-week way: `screen` and `results` at each week. The week-by-week loop is timed on
// weeks spread over the range and scaled to all of them (a full loop takes minutes).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "backtest/Backtest.h"
#include "data/DataStore.h"
#include "data/SharedState.h"
#include "DemoDb.h"
#include "indicators/MarketState.h"
#include "results/ResultList.h"
#include "screening/RunScreening.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSampledWeeks = 6;
constexpr quelbo::ScreeningKind kKinds[] = {quelbo::ScreeningKind::ShortSearch1,
                                            quelbo::ScreeningKind::ShortSearch2,
                                            quelbo::ScreeningKind::HighZone};

using quelbo::bench::Db;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// What `quelbo-cli backtest` does for each kind, all three on one load.
size_t Backtest(int& weeks) {
  quelbo::SharedState market;
  market.WorkDir = Db().workDir();
  quelbo::LoadMarketState(market);
  const quelbo::Backtest bt = quelbo::Backtest::Load(market);
  size_t candidates = 0;
  for (quelbo::ScreeningKind kind : kKinds) {
    const quelbo::BacktestRun run = bt.run(kind, bt.firstWeek(), bt.lastWeek());
    candidates += static_cast<size_t>(run.all.candidates);
  }
  weeks = bt.lastWeek() - bt.firstWeek() + 1;
  return candidates;
}

// `quelbo-cli screen KIND --slot S` and `quelbo-cli results KIND`, for the three kinds.
void ScreenAndListAt(int slot) {
  for (quelbo::ScreeningKind kind : kKinds) {
    quelbo::SharedState state;
    state.WorkDir = Db().workDir();
    quelbo::LoadMarketState(state);
    state.SearchBar = static_cast<float>(slot);
    state.CursorOffset = static_cast<float>(slot - 50);
    quelbo::RunScreening(state, kind);
    quelbo::SharedState view;
    view.WorkDir = Db().workDir();
    quelbo::ReadDataRoot(view);
    quelbo::ResultList list;
    quelbo::FillResultList(view, kind, list);
    benchmark::DoNotOptimize(list.rows());
  }
}

void BM_BacktestAllKinds(benchmark::State& st) {
  Db();  // written before the clock starts
  int weeks = 0;
  size_t candidates = 0;
  for (auto _ : st) candidates = Backtest(weeks);
  st.counters["weeks"] = weeks;
  st.counters["candidates"] = static_cast<double>(candidates);
}
BENCHMARK(BM_BacktestAllKinds)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both ways in one run: the back-test's wall time, the week-by-week loop's scaled to every week,
// and their ratio.
void BM_BacktestBesideWeekByWeek(benchmark::State& st) {
  Db();  // written before the clock starts, also when this benchmark runs alone
  double backtest = 0, loop = 0;
  int weeks = 0;
  for (auto _ : st) {
    const Clock::time_point t0 = Clock::now();
    Backtest(weeks);
    backtest = Seconds(t0);
    const Clock::time_point t1 = Clock::now();
    for (int k = 0; k < kSampledWeeks; ++k) ScreenAndListAt(51 + k * (weeks - 1) / (kSampledWeeks - 1));
    loop = Seconds(t1) / kSampledWeeks * weeks;
    st.SetIterationTime(backtest);
  }
  st.counters["backtest_s"] = backtest;
  st.counters["week_by_week_s"] = loop;
  st.counters["ratio"] = loop / backtest;
}
BENCHMARK(BM_BacktestBesideWeekByWeek)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
