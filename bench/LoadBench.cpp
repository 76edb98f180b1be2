// One stock as a screening meets it: read its 300 weekly bars, adjust splits, run the band chain.

#include <benchmark/benchmark.h>


#include "data/DataStore.h"
#include "data/SplitAdjust.h"
#include "fixture/FixtureDb.h"
#include "fixture/RandomWalk.h"
#include "indicators/BandChain.h"

namespace {

using quelbo::testing::Bar;

void BM_LoadAdjustBandChain(benchmark::State& st) {
  quelbo::testing::FixtureDb db;
  std::vector<Bar> bars;
  quelbo::testing::Lcg rng{12345};
  quelbo::testing::WalkSteps steps;
  steps.floor = 50;
  const auto volume = [](quelbo::testing::Lcg& r, int) { return 100000.0 + r(50000); };
  int i = 0;
  for (const quelbo::testing::TickBar& t : quelbo::testing::TickWalk(rng, 300, 1000, steps, volume)) {
    bars.push_back(Bar{static_cast<float>(t.open), static_cast<float>(t.high), static_cast<float>(t.low),
                       static_cast<float>(t.close), t.volume, static_cast<int16_t>(i == 150 ? 100 : 0)});
    ++i;
  }
  db.writeBars(1301, 'w', bars);
  const std::string root = db.dataRoot();
  quelbo::BarSet b;
  b.CurrentCode = 1301;
  // A bar file that cannot be read loads as zeros, quickly: that would time nothing.
  quelbo::LoadBars(root, b);
  if (b.LastBar != 300 || b.RawClose[300] != bars.back().close) st.SkipWithError("the bar file did not load");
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

