// The composite gauge of one stock: a screening computes it once per candidate, thousands of
// times per run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "data/BarSet.h"
#include "indicators/CompositeOsc.h"
#include "indicators/GaugeAtWeek.h"

namespace {

using namespace quelbo;

// 300 weekly bars of a plausible stock: a log-normal walk around 1,500 yen in whole yen, wicks
// on both sides, volumes between 50,000 and 2,000,000 shares with one decimal, as loaded.
BarSet RandomWalkStock(unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> step(0.0, 0.035);
  std::uniform_real_distribution<double> wick(0.0, 0.02);
  std::lognormal_distribution<double> volume(std::log(300000.0), 0.6);
  BarSet b;
  double close = 1500;
  for (int i = 1; i <= kSlots; ++i) {
    const double open = close * (1 + step(rng) / 4);
    close = open * (1 + step(rng));
    const double high = std::max(open, close) * (1 + wick(rng));
    const double low = std::min(open, close) * (1 - wick(rng));
    b.RawOpen[i] = b.Open[i] = static_cast<float>(std::round(open));
    b.RawHigh[i] = b.High[i] = static_cast<float>(std::round(high));
    b.RawLow[i] = b.Low[i] = static_cast<float>(std::round(low));
    b.RawClose[i] = b.Close[i] = static_cast<float>(std::round(close));
    b.Volume[i] = std::round(std::clamp(volume(rng), 50000.0, 2000000.0) * 10) / 10;
  }
  b.FirstBar = 1;
  b.LastBar = kSlots;
  return b;
}

void BM_CalcCompositeOsc(benchmark::State& state) {
  const BarSet bars = RandomWalkStock(42);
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
  const BarSet bars = RandomWalkStock(42);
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
  const BarSet bars = RandomWalkStock(42);
  const auto week = static_cast<float>(state.range(0));
  for (auto _ : state) {
    GaugeWeeks g = CalcGaugeAtWeek(week, bars);
    benchmark::DoNotOptimize(g);
  }
}
BENCHMARK(BM_GaugeAtWeek)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
