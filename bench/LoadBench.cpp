// One stock as a screening meets it: read its 300 weekly bars, adjust splits, run the band chain.

#include <benchmark/benchmark.h>

#include <cmath>

#include "data/DataStore.h"
#include "data/SplitAdjust.h"
#include "fixture/FixtureDb.h"
#include "indicators/BandChain.h"

namespace {

using quelbo::testing::Bar;

void BM_LoadAdjustBandChain(benchmark::State& st) {
  quelbo::testing::FixtureDb db;
  std::vector<Bar> bars;
  float price = 1000;
  uint32_t seed = 12345;
  for (int i = 0; i < 300; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const float move = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.08f;
    const float open = price;
    price = std::round(price * (1 + move));
    bars.push_back(Bar{open, std::max(open, price) * 1.02f, std::min(open, price) * 0.98f, price,
                       100000.0 + (seed % 50000), static_cast<int16_t>(i == 150 ? 100 : 0)});
  }
  db.writeBars(1301, 'w', bars);
  const std::string root = db.dataRoot();
  quelbo::BarSet b;
  b.CurrentCode = 1301;
  for (auto _ : st) {
    quelbo::LoadBars(root, b);
    quelbo::AdjustSplits(b);
    quelbo::Series vwma{}, dev{}, smooth{};
    quelbo::CalcBandChain(vwma, dev, smooth, b);
    benchmark::DoNotOptimize(smooth.data());
  }
}
BENCHMARK(BM_LoadAdjustBandChain)->Unit(benchmark::kMicrosecond);

}  // namespace

