#include "indicators/GaugeAtWeek.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "indicators/ChainComponents.h"
#include "indicators/CompositeOsc.h"
#include "indicators/PriceComponents.h"

// The windowed components below repeat, operation for operation, the routine each stands for
// (PriceComponents.cpp, VolumeComponents.cpp) at one slot: the same operands in the same order,
// float where that routine rounds to float. With ordinary bars none of them can fault.

namespace quelbo {

namespace {

// The price of an ordinary bar: empty (+0) or a plain amount far from the float limits. On the
// bits, since positive floats order as their bit patterns do (NaN and negatives lie above).
inline bool PlainPrice(float p) {
  constexpr uint32_t kLow = std::bit_cast<uint32_t>(1e-3f), kHigh = std::bit_cast<uint32_t>(1e9f);
  const uint32_t bits = std::bit_cast<uint32_t>(p);
  return bits == 0 || bits - kLow <= kHigh - kLow;
}

// With such bars the windowed components (relative strength, range position, volume balance)
// cannot fault at any slot, so computing them at the three weeks alone loses nothing.
bool OrdinaryBars(const BarSet& b, int last) {
  int odd = 0;
  for (int i = 1; i <= last; ++i)
    odd += !PlainPrice(b.Open[i]) + !PlainPrice(b.High[i]) + !PlainPrice(b.Low[i]) + !PlainPrice(b.Close[i]);
  for (int i = 1; i <= last; ++i) odd += !(b.Volume[i] > 0 && b.Volume[i] <= 1e15);
  return odd == 0;
}

// CalcRsi(15, 14) at slot t.
float RsiAt(const Series& p, int t) {
  float up = 0, down = 0;
  for (int e = t - 13; e <= t; ++e) {
    if (p[e - 1] < p[e]) up = up + (p[e] - p[e - 1]);
    if (p[e - 1] > p[e]) down = down + (p[e - 1] - p[e]);
  }
  float avgUp = up / 14.0f;
  if (avgUp == 0) avgUp = 0.000001f;
  const float ratio = (down / 14.0f) / avgUp;
  return 100.0f / (ratio + 1.0f);
}

// CalcPsyLine(2, 12) at slot t.
float PsyLineAt(const Series& p, int t) {
  return static_cast<float>(static_cast<double>(PsyLineCount(p, t - 12, 12)) / 12.0 * 100.0);
}

// CalcRci(9, 9) at slot t.
float RciAt(const Series& p, int t) {
  Series window;
  SlotArray<int> positions;
  for (int j = 1; j <= 9; ++j) {
    window[j] = p[t - 9 + j];
    positions[j] = j;
  }
  QuickSortDesc(9, window, positions);
  long long d = 0;
  for (int k = 1; k <= 9; ++k) {
    const long long gap = positions[k] - k;
    d += gap * gap;
  }
  return static_cast<float>(-1.0 * (1.0 - 6.0 * static_cast<double>(d) / (9.0 * (9.0 * 9.0 - 1.0))) * 100.0);
}

// CalcRangePos(30) at slot t; false when the range is flat (the slot stays 0).
float RangePosAt(const BarSet& b, int t) {
  const int from = t - 29;
  float hh = b.High[from];
  for (int k = from; k <= t - 1; ++k)
    if (hh < b.High[k]) hh = b.High[k];
  float ll = hh;
  for (int k = from; k <= t - 1; ++k)
    if (ll > b.Low[k]) ll = b.Low[k];
  const double range = static_cast<double>(hh) - static_cast<double>(ll);
  if (range == 0) return 0;
  return static_cast<float>((static_cast<double>(hh) - static_cast<double>(b.Close[t])) / range * 100.0);
}

// CalcVolumeBalance(6, 6) at slot t.
float VolumeBalanceAt(const BarSet& b, int t) {
  double up = 0, other = 0, all = 0;
  for (int j = t - 5; j <= t; ++j) {
    if (b.Open[j] < b.Close[j]) up = up + b.Volume[j];
    if (b.Open[j] >= b.Close[j]) other = other + b.Volume[j];
    all = all + b.Volume[j];
  }
  return static_cast<float>((up - other) / all * 100.0);
}

}  // namespace

bool TryGaugeAtWeek(float EndBar, const BarSet& b, GaugeWeeks& out) {
  if (!(EndBar >= 3 && EndBar <= kSlots)) return false;
  const int S = SlotOf(EndBar);
  // Every component written at S-2 (the last to start is the 26-week deviation), and the gauge
  // averaged there.
  if (!(b.FirstBar + 25 <= S - 2 && S - 2 >= 31 && S <= b.LastBar) || !OrdinaryBars(b, S)) return false;
  Series band, turnover, vwmaRatio, smaDev;
  if (!CalcChainComponents(b, S, band, turnover, vwmaRatio, smaDev)) return false;

  for (int k = 0; k < 3; ++k) {
    const int t = S - 2 + k;
    const float values[9] = {band[t],           turnover[t],        vwmaRatio[t],
                             RciAt(b.Close, t), RsiAt(b.Close, t),  PsyLineAt(b.Close, t),
                             VolumeBalanceAt(b, t), RangePosAt(b, t), smaDev[t]};
    out.at[k] = GaugeFromComponents(values);
  }
  return true;
}

GaugeWeeks CalcGaugeAtWeekFully(float EndBar, const BarSet& bars) {
  Series osc{}, smooth{};
  CompositeParts parts;
  CalcCompositeOscStepByStep(osc, smooth, EndBar, bars, parts);
  const int S = SlotOf(EndBar);
  GaugeWeeks g{};
  for (int k = 0; k < 3; ++k) g.at[k] = S - 2 + k >= 0 && S - 2 + k <= kSlots ? osc[S - 2 + k] : 0.0f;
  return g;
}

GaugeWeeks CalcGaugeAtWeek(float EndBar, const BarSet& bars) {
  GaugeWeeks g;
  if (TryGaugeAtWeek(EndBar, bars, g)) return g;
  return CalcGaugeAtWeekFully(EndBar, bars);
}

}  // namespace quelbo
