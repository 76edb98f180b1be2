#include "indicators/GaugeAtWeek.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "indicators/CompositeOsc.h"
#include "indicators/PriceComponents.h"

// Every expression below repeats, operation for operation, the one of the routine it stands for
// (BandChain.cpp, VolumeComponents.cpp, PriceComponents.cpp): the same operands, the same order,
// float where that routine rounds to float. Where those routines would fault (ArithmeticFault),
// this code notes it and the whole gauge goes to the full routine instead.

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

// A value stored into a float: false once it is not finite (where Store would fault).
inline float Stored(double v, bool& ok) {
  const float f = static_cast<float>(v);
  ok &= std::isfinite(f);
  return f;
}

bool HoldsData(const BarSet& b, int i) { return b.RawOpen[i] != 0 || b.RawClose[i] != 0; }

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
  int count = 0;
  bool afterRise = false;
  for (int j = t - 11; j <= t; ++j) {
    const float before = p[j - 1];
    const float now = p[j];
    if (before < now) {
      ++count;
      afterRise = true;
    }
    if (before > now) afterRise = false;
    if (before == now && afterRise) {
      ++count;
      afterRise = false;
    }
  }
  return static_cast<float>(static_cast<double>(count) / 12.0 * 100.0);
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

// CalcSmaDeviation(26) at slot t, which skips a failing slot itself.
float SmaDeviationAt(float price, float avg) {
  if (avg == 0) return 0;
  const float v = (price - avg) / avg * 100.0f;
  return std::isfinite(v) ? v : 0.0f;
}

// A volume-weighted average over n bars from the first bar on, one slot at a time (CalcVwma).
class RollingVwma {
 public:
  RollingVwma(int n, int first) : n_(n), first_(first), full_(first + n - 1) {}
  // The average at slot i (0 where CalcVwma leaves a fresh array as it was).
  float At(const BarSet& b, int i, bool& ok) {
    if (i < first_) return 0;
    if (i <= full_) {
      sumV_ = Stored(static_cast<double>(sumV_) + b.Volume[i], ok);
      sumPV_ = Stored(static_cast<double>(sumPV_) + static_cast<double>(b.Close[i]) * b.Volume[i], ok);
      if (i < full_) return 0;
      ok &= sumV_ != 0;
      return Stored(sumPV_ / sumV_, ok);
    }
    sumV_ = Stored(static_cast<double>(sumV_) - b.Volume[i - n_] + b.Volume[i], ok);
    sumPV_ = Stored(static_cast<double>(sumPV_) - static_cast<double>(b.Close[i - n_]) * b.Volume[i - n_] +
                        static_cast<double>(b.Close[i]) * b.Volume[i],
                    ok);
    if (sumV_ == 0) return 0;
    return Stored(sumPV_ / sumV_, ok);
  }

 private:
  int n_, first_, full_;
  float sumV_ = 0, sumPV_ = 0;
};

// The mean turnover over n bars from slot 1 on (CalcMeanTurnover).
class RollingTurnover {
 public:
  explicit RollingTurnover(int n) : n_(n) {}
  float At(const BarSet& b, int i, bool& ok) {
    if (i <= n_) {
      sum_ = Stored(static_cast<double>(sum_) + b.Volume[i] * static_cast<double>(b.Close[i]), ok);
      return i < n_ ? 0.0f : Stored(sum_ / static_cast<float>(n_), ok);
    }
    sum_ = Stored(static_cast<double>(sum_) - b.Volume[i - n_] * static_cast<double>(b.Close[i - n_]) +
                      b.Volume[i] * static_cast<double>(b.Close[i]),
                  ok);
    return Stored(sum_ / static_cast<float>(n_), ok);
  }

 private:
  int n_;
  float sum_ = 0;
};

// SmoothSeries seeded at `seed`: out(seed) = in(seed), then (in - prev) * q / (r + 1) + prev.
class Smoothing {
 public:
  Smoothing(int seed, float q, float divisor) : seed_(seed), q_(q), divisor_(divisor) {}
  float At(float in, int i, bool& ok) {
    if (i < seed_) return 0;
    if (i == seed_) return prev_ = in;
    const float diff = in - prev_;
    const float scaled = diff * q_;
    const float step = scaled / divisor_;
    return prev_ = Stored(step + prev_, ok);
  }

 private:
  int seed_;
  float q_, divisor_;
  float prev_ = 0;
};

// Percentage gap of a short line over a long one (CalcGap); 0 where the slot is skipped.
float GapAt(const BarSet& b, int i, float shortLine, float longLine, bool& ok) {
  if (!HoldsData(b, i) || longLine == 0) return 0;
  const float diff = shortLine - longLine;
  return Stored(diff / longLine * 100.0f, ok);
}

}  // namespace

bool TryGaugeAtWeek(float EndBar, const BarSet& b, GaugeWeeks& out) {
  if (!(EndBar >= 3 && EndBar <= kSlots)) return false;
  const int S = SlotOf(EndBar);
  const int first = SlotOf(b.FirstBar);
  // Every component written at S-2 (the last to start is the 26-week deviation), and the gauge
  // averaged there.
  if (b.FirstBar != static_cast<float>(first) || b.LastBar != static_cast<float>(SlotOf(b.LastBar)) ||
      first < 1 || first + 25 > S - 2 || S - 2 < 31 || S > b.LastBar || b.LastBar > kSlots)
    return false;
  if (!OrdinaryBars(b, S)) return false;

  // The running sums and smoothings, side by side, from their first slot up to S. The turnover
  // and average gaps go on to the last bar: those two components compute their whole gap series
  // before smoothing it, so a fault after S would leave them unwritten at S too.
  const int last = SlotOf(b.LastBar);
  bool ok = true;
  RollingVwma vwma13(13, first), vwma4(4, first);
  RollingTurnover turnover4(4), turnover13(13);
  Smoothing bandSmooth(first + 12, 2.0f, 13.0f), turnoverSmooth(first + 3, 1.0f, 3.0f),
      vwmaRatioSmooth(first + 12, 1.0f, 3.0f);
  float sma26Sum = 0;
  float band[3], turnover[3], vwmaRatio[3], sma26[3];
  for (int i = 1; i <= last; ++i) {
    const float avg13 = vwma13.At(b, i, ok);
    const float avg4 = vwma4.At(b, i, ok);
    const float mean4 = turnover4.At(b, i, ok);
    const float mean13 = turnover13.At(b, i, ok);
    const float turnoverGap = i >= 13 ? GapAt(b, i, mean4, mean13, ok) : 0.0f;
    const float vwmaGap = i >= 13 ? GapAt(b, i, avg4, avg13, ok) : 0.0f;
    if (i > S) continue;

    // Band deviation of the 13-week average, from slot 13 where the average is not 0.
    float dev = 0;
    if (i >= 13 && avg13 != 0) {
      const float price = avg13 < b.Close[i] ? b.High[i] : b.Low[i];
      const float diff = price - avg13;
      dev = Stored(diff / avg13 * 100.0f, ok);
    }
    const float bandValue = bandSmooth.At(dev, i, ok);
    const float turnoverValue = turnoverSmooth.At(turnoverGap, i, ok);
    const float vwmaRatioValue = vwmaRatioSmooth.At(vwmaGap, i, ok);

    // CalcSma(26): a float sum from slot 1.
    float sma = 0;
    if (i <= 26) {
      sma26Sum = Stored(sma26Sum + b.Close[i], ok);
      if (i == 26) sma = Stored(sma26Sum / 26.0f, ok);
    } else {
      sma26Sum = Stored(sma26Sum - b.Close[i - 26] + b.Close[i], ok);
      sma = Stored(sma26Sum / 26.0f, ok);
    }

    if (i >= S - 2) {
      const int k = i - (S - 2);
      band[k] = bandValue;
      turnover[k] = turnoverValue;
      vwmaRatio[k] = vwmaRatioValue;
      sma26[k] = sma;
    }
  }
  if (!ok) return false;

  for (int k = 0; k < 3; ++k) {
    const int t = S - 2 + k;
    const float values[9] = {band[k],
                             turnover[k],
                             vwmaRatio[k],
                             RciAt(b.Close, t),
                             RsiAt(b.Close, t),
                             PsyLineAt(b.Close, t),
                             VolumeBalanceAt(b, t),
                             RangePosAt(b, t),
                             SmaDeviationAt(b.Close[t], sma26[k])};
    out.at[k] = GaugeFromComponents(values);
  }
  return true;
}

GaugeWeeks CalcGaugeAtWeekFully(float EndBar, const BarSet& bars) {
  Series osc{}, smooth{};
  CalcCompositeOsc(osc, smooth, EndBar, bars);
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
