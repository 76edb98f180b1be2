/*
 * Loads the index average's weekly bars into the shared bar set under a read lock on the data
 * root, then derives the market gauge and smoothed band deviation from them.
 */
#include "indicators/MarketState.h"

#include "data/DatabaseLock.h"
#include "data/DataError.h"
#include "data/DataStore.h"
#include "data/SharedState.h"
#include "data/SplitAdjust.h"
#include "indicators/BandChain.h"
#include "indicators/CompositeOsc.h"

namespace quelbo {

void LoadMarketState(SharedState& state) {
  ReadDataRoot(state);
  const DatabaseReadLock hold(state.DataRoot);
  BarSet& bars = state.Bars;
  bars.CurrentCode = kIndexAverageCode;
  bars.PeriodKind = kWeekly;
  LoadCalendar(state.DataRoot, bars);
  // A bar file without a bar would leave the last stock's LastBar behind.
  bars.LastBar = 0;
  LoadBars(state.DataRoot, bars);
  if (bars.FirstBar > kSlots)
    throw DataError(BarFilePath(state.DataRoot, kIndexAverageCode, kWeekly),
                    "holds no weekly bar of the index average (code 1004)");
  // CalcCompositeOsc expects split-adjusted bars, so this must precede it.
  AdjustSplits(bars);
  CalcCompositeOsc(state.MarketOsc, state.MarketOsc2, bars.LastBar, bars);
  // Only the smoothed band deviation is kept; these are scratch.
  Series vwma{}, deviation{};
  CalcBandChain(vwma, deviation, state.MarketBandAvg, bars);
}

}  // namespace quelbo
