/*
 * Loads the index average's split-adjusted weekly bars into the shared state, then derives its
 * composite gauge and smoothed band deviation from them.
 */
#include "screening/MarketState.h"

#include "data/DataStore.h"
#include "data/SharedState.h"
#include "data/SplitAdjust.h"
#include "indicators/BandChain.h"
#include "indicators/CompositeOsc.h"

namespace quelbo {

void LoadMarketState(SharedState& state) {
  ReadDataRoot(state);
  BarSet& bars = state.Bars;
  bars.CurrentCode = kIndexAverageCode;
  bars.PeriodKind = kWeekly;
  LoadCalendar(state.DataRoot, bars);
  LoadBars(state.DataRoot, bars);
  AdjustSplits(bars);
  CalcCompositeOsc(state.MarketOsc, state.MarketOsc2, bars.LastBar, bars);
  // Only MarketBandAvg outlives this call; the band chain's other two outputs are locals dropped
  // on return.
  Series vwma{}, dev{};
  CalcBandChain(vwma, dev, state.MarketBandAvg, bars);
}

}  // namespace quelbo
