// A bar file: bytes as the weekly bars of a stock, through loading, split adjustment, the
// composite gauge and the band chain, as a screening takes them, and through the chart scale as a
// stock chart draws them.

#include <cstdint>

#include "FuzzFolder.h"
#include "data/BarSet.h"
#include "data/DataStore.h"
#include "data/SplitAdjust.h"
#include "indicators/BandChain.h"
#include "indicators/CompositeOsc.h"
#include "results/ChartScale.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quelbo;
  fuzz::WriteWeeklyCalendarOnce();
  static BarSet bars;
  bars = BarSet{};
  bars.PeriodKind = kWeekly;
  bars.CurrentCode = 1301;
  fuzz::WriteFile(BarFilePath(fuzz::Root(), bars.CurrentCode, kWeekly), data, size);
  LoadCalendar(fuzz::Root(), bars);
  LoadBars(fuzz::Root(), bars);
  AdjustSplits(bars);

  static Series osc, smooth, vwma, dev, band;
  CalcCompositeOsc(osc, smooth, bars.LastBar, bars);
  CalcBandChain(vwma, dev, band, bars);

  const int last = SlotOf(bars.LastBar);
  const ChartRange range = FindChartRange(bars, ChartStartBar(bars.LastBar), last);
  // A chart has room for a few dozen lines at most; more means a scale gone wrong.
  if (PriceLineValues(range).size() > 1000) __builtin_trap();
  return 0;
}
