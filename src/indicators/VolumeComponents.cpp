#include "indicators/VolumeComponents.h"

#include <algorithm>

#include "indicators/ArithmeticFault.h"
#include "indicators/BandChain.h"
#include "indicators/SlotRange.h"

namespace quelbo {

namespace {

bool HoldsData(const BarSet& b, int i) { return b.RawOpen[i] != 0 || b.RawClose[i] != 0; }

// Mean turnover over `Period` bars, slots Period..LastBar. The running sum is a float; each
// update is evaluated in double (the volume is one) and stored back.
void CalcMeanTurnover(float Period, Series& mean, const BarSet& b) {
  const int n = SlotOf(Period);
  const int last = SlotOf(b.LastBar);
  float sum = 0;
  for (int i = 1; i <= n; ++i) sum = Store(static_cast<double>(sum) + b.Volume[i] * static_cast<double>(b.Close[i]));
  mean[n] = Store(Div(sum, Period));
  for (int i = n + 1; i <= last; ++i) {
    sum = Store(static_cast<double>(sum) - b.Volume[i - n] * static_cast<double>(b.Close[i - n]) +
                b.Volume[i] * static_cast<double>(b.Close[i]));
    mean[i] = Store(Div(sum, Period));
  }
}

// Percentage gap of `shortLine` over `longLine`, slots Long..LastBar that hold data and whose
// long line is not 0.
void CalcGap(int from, const Series& shortLine, const Series& longLine, Series& gap, const BarSet& b) {
  const int last = SlotOf(b.LastBar);
  for (int i = from; i <= last; ++i) {
    if (!HoldsData(b, i) || longLine[i] == 0) continue;
    const float diff = shortLine[i] - longLine[i];
    gap[i] = Store(Div(diff, longLine[i]) * 100.0f);
  }
}

bool IsPeriod(int n) { return n >= 1 && n <= kSlots; }

}  // namespace

void CalcTurnoverRatio(Series& Out, float Short, float Long, const BarSet& bars) {
  RequireSlots(IsPeriod(SlotOf(Short)) && IsPeriod(SlotOf(Long)) && bars.LastBar <= kSlots,
               "CalcTurnoverRatio");
  Series shortMean{}, longMean{}, gap{};
  CalcMeanTurnover(Short, shortMean, bars);
  CalcMeanTurnover(Long, longMean, bars);
  CalcGap(SlotOf(Long), shortMean, longMean, gap, bars);
  SmoothSeries(Short, gap, Out, 1, 2, bars);
}

void CalcVwmaRatio(Series& Out, float Short, float Long, const BarSet& bars) {
  RequireSlots(IsPeriod(SlotOf(Short)) && IsPeriod(SlotOf(Long)) && bars.LastBar <= kSlots,
               "CalcVwmaRatio");
  Series shortAvg{}, longAvg{}, gap{};
  CalcVwma(Short, shortAvg, bars);
  CalcVwma(Long, longAvg, bars);
  CalcGap(SlotOf(Long), shortAvg, longAvg, gap, bars);
  SmoothSeries(Long, gap, Out, 1, 2, bars);
}

void CalcSma(float Period, Series& Out, const Series& Prices, const BarSet& bars) {
  const int n = SlotOf(Period);
  const int last = SlotOf(bars.LastBar);
  RequireSlots(IsPeriod(n) && last <= kSlots, "CalcSma");
  float sum = 0;
  for (int i = 1; i <= n; ++i) sum = Store(sum + Prices[i]);
  Out[n] = Store(Div(sum, Period));
  for (int j = n + 1; j <= last; ++j) {
    sum = Store(sum - Prices[j - n] + Prices[j]);
    Out[j] = Store(Div(sum, Period));
  }
}

void CalcSmaDeviation(float Period, const Series& Prices, const Series& Avg, Series& Out,
                      const BarSet& bars) {
  int s = 1;
  while (s <= kSlots && bars.RawClose[s] == 0) ++s;
  if (s > kSlots) return;
  const int from = s + SlotOf(Period) - 1;
  const int last = SlotOf(bars.LastBar);
  if (from > last) return;
  RequireSlots(from >= 0 && last <= kSlots, "CalcSmaDeviation");
  for (int i = from; i <= last; ++i) {
    try {
      const float diff = Prices[i] - Avg[i];
      Out[i] = Store(Div(diff, Avg[i]) * 100.0f);
    } catch (const ArithmeticFault&) {
      // This routine alone skips just the failing slot.
    }
  }
}

void CalcVolumeBalance(float Start, Series& Out, float Period, const SlotArray<double>& Volumes,
                       const BarSet& bars) {
  const int start = SlotOf(Start);
  const int n = SlotOf(Period);
  const int last = SlotOf(bars.LastBar);
  if (start > last) return;
  RequireSlots(start >= 0 && start - std::max(n, 1) + 1 >= 0 && last <= kSlots, "CalcVolumeBalance");
  // What each bar adds to Up and to Other. Adding 0 for the other side leaves a sum as it is (the
  // sums start at +0 and never become -0); a sum that overflows stays non-finite, so one check at
  // the end finds the same fault as a check after every addition.
  SlotArray<double> rising{}, other{};
  for (int j = std::max(start - n + 1, 0); j <= last; ++j) {
    if (bars.Open[j] < bars.Close[j]) rising[j] = Volumes[j];
    if (bars.Open[j] >= bars.Close[j]) other[j] = Volumes[j];
  }
  for (int i = start; i <= last; ++i) {
    double up = 0;
    double down = 0;
    double all = 0;
    for (int j = i - n + 1; j <= i; ++j) {
      up = up + rising[j];
      down = down + other[j];
      all = all + Volumes[j];
    }
    StoreDouble(up);
    StoreDouble(down);
    StoreDouble(all);
    Out[i] = Store(Div(up - down, all) * 100.0);
  }
}

}  // namespace quelbo
