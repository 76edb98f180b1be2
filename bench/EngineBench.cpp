// The composite gauge of one stock: a screening computes it once per candidate, thousands of
// times per run. The stock is the tests' random walk in whole yen around 1,000.

#include <benchmark/benchmark.h>

#include "data/BarSet.h"
#include "fixture/EngineBars.h"
#include "indicators/CompositeOsc.h"
#include "indicators/GaugeAtWeek.h"

namespace {

using namespace quelbo;
using testing::RandomWalkBars;

void BM_CalcCompositeOsc(benchmark::State& state) {
  const BarSet bars = RandomWalkBars(42);
  Series osc{}, smooth{};
  for (auto _ : state) {
    CalcCompositeOsc(osc, smooth, bars.LastBar, bars);
    benchmark::DoNotOptimize(osc.data());
    benchmark::DoNotOptimize(smooth.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CalcCompositeOsc)->Unit(benchmark::kMicrosecond);

// With the component series handed back, as `quelbo-cli series` asks for them.
void BM_CalcCompositeOscWithParts(benchmark::State& state) {
  const BarSet bars = RandomWalkBars(42);
  Series osc{}, smooth{};
  CompositeParts parts;
  for (auto _ : state) {
    CalcCompositeOsc(osc, smooth, bars.LastBar, bars, parts);
    benchmark::DoNotOptimize(parts.Rci9.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CalcCompositeOscWithParts)->Unit(benchmark::kMicrosecond);

// The gauge at the three weeks a screening reads, at an early and the last week.
void BM_GaugeAtWeek(benchmark::State& state) {
  const BarSet bars = RandomWalkBars(42);
  const auto week = static_cast<float>(state.range(0));
  // Bars the short way declines would time the full routine under this name.
  GaugeWeeks probe;
  if (!TryGaugeAtWeek(week, bars, probe)) state.SkipWithError("the short way declined these bars");
  for (auto _ : state) {
    GaugeWeeks g = CalcGaugeAtWeek(week, bars);
    benchmark::DoNotOptimize(g);
  }
}
BENCHMARK(BM_GaugeAtWeek)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
