// A bar file: bytes as the weekly bars of a stock, through loading, split adjustment, the
// composite gauge and the band chain, as a screening takes them, and through the chart scale as a
// stock chart draws them. The fast forms of the gauge and the chain must equal their plain
// references bit for bit on whatever the bytes hold.

#include <cstdint>
#include <cstring>

#include "FuzzFolder.h"
#include "data/BarSet.h"
#include "data/DataStore.h"
#include "data/SplitAdjust.h"
#include "indicators/BandChain.h"
#include "indicators/CompositeOsc.h"
#include "indicators/GaugeAtWeek.h"
#include "results/ChartScale.h"

namespace {

bool SameBits(const quelbo::Series& a, const quelbo::Series& b) {
  return std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

}  // namespace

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

  // Each fast form against its plain reference, bit for bit.
  static Series osc, smooth, plainOsc, plainSmooth;
  static CompositeParts parts, plainParts;
  osc = smooth = plainOsc = plainSmooth = Series{};
  CalcCompositeOsc(osc, smooth, bars.LastBar, bars, parts);
  CalcCompositeOscStepByStep(plainOsc, plainSmooth, bars.LastBar, bars, plainParts);
  if (!SameBits(osc, plainOsc) || !SameBits(smooth, plainSmooth) ||
      std::memcmp(&parts, &plainParts, sizeof parts) != 0)
    __builtin_trap();

  // The band chain on arrays carried from input to input, as search 1 carries them from stock to
  // stock.
  static Series vwma, dev, band, plainVwma, plainDev, plainBand;
  CalcBandChain(vwma, dev, band, bars);
  CalcBandChainStepByStep(plainVwma, plainDev, plainBand, bars);
  if (!SameBits(vwma, plainVwma) || !SameBits(dev, plainDev) || !SameBits(band, plainBand)) __builtin_trap();

  // The gauge at the weeks a screening reads, against the full routine.
  const int lastSlot = SlotOf(bars.LastBar);
  for (int S : {lastSlot, lastSlot - 1, lastSlot + 1, 150, 33, 3}) {
    if (S < 3 || S > kSlots) continue;
    const GaugeWeeks fast = CalcGaugeAtWeek(static_cast<float>(S), bars);
    const GaugeWeeks full = CalcGaugeAtWeekFully(static_cast<float>(S), bars);
    if (std::memcmp(fast.at, full.at, sizeof fast.at) != 0) __builtin_trap();
  }

  const int last = SlotOf(bars.LastBar);
  const ChartRange range = FindChartRange(bars, ChartStartBar(bars.LastBar), last);
  // A chart has room for a few dozen lines at most; more means a scale gone wrong.
  if (PriceLineValues(range).size() > 1000) __builtin_trap();
  return 0;
}
