#include "indicators/ChainComponents.h"

#include <cmath>

// Every expression repeats, operation for operation, the one of the routine it stands for
// (BandChain.cpp, VolumeComponents.cpp): the same operands in the same order, rounded to float
// where that routine stores a float. Where those routines would throw ArithmeticFault, this code
// only notes it.

namespace quelbo {

namespace {

// A value stored into a float: false once it is not finite (where Store would fault).
inline float Stored(double v, bool& ok) {
  const float f = static_cast<float>(v);
  ok &= std::isfinite(f);
  return f;
}

bool HoldsData(const BarSet& b, int i) { return b.RawOpen[i] != 0 || b.RawClose[i] != 0; }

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

bool CalcChainComponents(const BarSet& b, int upTo, Series& BandDevSmooth, Series& TurnoverRatio,
                         Series& VwmaRatio, Series& SmaDev26) {
  const int first = SlotOf(b.FirstBar);
  const int last = SlotOf(b.LastBar);
  if (b.FirstBar != static_cast<float>(first) || b.LastBar != static_cast<float>(last) || first < 1 ||
      first + 25 > upTo || upTo > last || last > kSlots)
    return false;
  // CalcSmaDeviation finds the first stored close itself.
  int firstClose = 1;
  while (firstClose <= kSlots && b.RawClose[firstClose] == 0) ++firstClose;
  const int devFrom = firstClose + 25;

  bool ok = true;
  RollingVwma vwma13(13, first), vwma4(4, first);
  RollingTurnover turnover4(4), turnover13(13);
  Smoothing bandSmooth(first + 12, 2.0f, 13.0f), turnoverSmooth(first + 3, 1.0f, 3.0f),
      vwmaRatioSmooth(first + 12, 1.0f, 3.0f);
  float sma26Sum = 0;
  for (int i = 1; i <= last; ++i) {
    const float avg13 = vwma13.At(b, i, ok);
    const float avg4 = vwma4.At(b, i, ok);
    const float mean4 = turnover4.At(b, i, ok);
    const float mean13 = turnover13.At(b, i, ok);
    const float turnoverGap = i >= 13 ? GapAt(b, i, mean4, mean13, ok) : 0.0f;
    const float vwmaGap = i >= 13 ? GapAt(b, i, avg4, avg13, ok) : 0.0f;
    if (i > upTo) continue;

    // Band deviation of the 13-week average, from slot 13 where the average is not 0.
    float dev = 0;
    if (i >= 13 && avg13 != 0) {
      const float price = avg13 < b.Close[i] ? b.High[i] : b.Low[i];
      const float diff = price - avg13;
      dev = Stored(diff / avg13 * 100.0f, ok);
    }
    BandDevSmooth[i] = bandSmooth.At(dev, i, ok);
    TurnoverRatio[i] = turnoverSmooth.At(turnoverGap, i, ok);
    VwmaRatio[i] = vwmaRatioSmooth.At(vwmaGap, i, ok);

    // CalcSma(26): a float sum from slot 1; CalcSmaDeviation skips a slot that fails.
    float sma = 0;
    if (i <= 26) {
      sma26Sum = Stored(sma26Sum + b.Close[i], ok);
      if (i == 26) sma = Stored(sma26Sum / 26.0f, ok);
    } else {
      sma26Sum = Stored(sma26Sum - b.Close[i - 26] + b.Close[i], ok);
      sma = Stored(sma26Sum / 26.0f, ok);
    }
    float smaDev = 0;
    if (i >= devFrom && sma != 0) {
      const float v = (b.Close[i] - sma) / sma * 100.0f;
      if (std::isfinite(v)) smaDev = v;
    }
    SmaDev26[i] = smaDev;
  }
  return ok;
}

}  // namespace quelbo
