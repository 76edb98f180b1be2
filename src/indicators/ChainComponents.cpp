#include "indicators/ChainComponents.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    wrote_ = i == full_;  // a rolling slot is settled below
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
    wrote_ = sumV_ != 0;
    if (sumV_ == 0) return 0;
    return Stored(sumPV_ / sumV_, ok);
  }
  // Whether CalcVwma writes the slot just computed (a rolling window with no volume it skips).
  bool Wrote() const { return wrote_; }

 private:
  int n_, first_, full_;
  float sumV_ = 0, sumPV_ = 0;
  bool wrote_ = false;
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

// The slots the components start at, or false when the bars do not suit a one-pass run.
struct ChainStarts {
  int first, last, devFrom;
};

bool StartsOf(const BarSet& b, int upTo, ChainStarts& at) {
  at.first = SlotOf(b.FirstBar);
  at.last = SlotOf(b.LastBar);
  if (b.FirstBar != static_cast<float>(at.first) || b.LastBar != static_cast<float>(at.last) ||
      at.first < 1 || at.first + 25 > upTo || upTo > at.last || at.last > kSlots)
    return false;
  // CalcSmaDeviation finds the first stored close itself.
  int firstClose = 1;
  while (firstClose <= kSlots && b.RawClose[firstClose] == 0) ++firstClose;
  at.devFrom = firstClose + 25;
  return true;
}

}  // namespace

bool CalcChainComponentsOneLane(const BarSet& b, int upTo, Series& BandDevSmooth, Series& TurnoverRatio,
                                Series& VwmaRatio, Series& SmaDev26) {
  ChainStarts at;
  if (!StartsOf(b, upTo, at)) return false;
  const int first = at.first, last = at.last, devFrom = at.devFrom;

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

bool CalcBandChainInOnePass(Series& vwma, Series& dev, Series& smooth, const BarSet& b) {
  const int first = SlotOf(b.FirstBar);
  const int last = SlotOf(b.LastBar);
  const int s = first + 12;
  if (b.FirstBar != static_cast<float>(first) || b.LastBar != static_cast<float>(last) || first < 1 ||
      s > last || last > kSlots)
    return false;
  // Into copies: after a fault the caller runs the three passes, which must find the arrays as
  // they were.
  Series v = vwma, d = dev, sm = smooth;
  bool ok = true;
  RollingVwma average(13, first);
  Smoothing smoothing(s, 2.0f, 13.0f);
  for (int i = std::min(first, 13); i <= last; ++i) {
    // Each slot's average is final before its deviation is taken, and its deviation before it
    // is smoothed: the order of the three passes, slot by slot.
    const float a = average.At(b, i, ok);
    if (average.Wrote()) v[i] = a;
    if (i >= 13 && v[i] != 0) {
      const float price = v[i] < b.Close[i] ? b.High[i] : b.Low[i];
      const float diff = price - v[i];
      d[i] = Stored(diff / v[i] * 100.0f, ok);
    }
    if (i >= s) sm[i] = smoothing.At(d[i], i, ok);
  }
  if (!ok) return false;
  vwma = v;
  dev = d;
  smooth = sm;
  return true;
}

#if defined(__SSE2__)

// The same pass with the chains side by side in SSE lanes: the sums of the two averages and of
// the turnovers in double pairs, their four quotients in one division, the four deviations and
// gaps in a second, the three smoothings in a third. Each lane performs the scalar operation
// sequence above exactly (IEEE lane-wise arithmetic rounds as the scalar instructions do); a lane
// whose slot the routine would leave unwritten is masked to 0, and a fault in a lane that matters
// is noted in `bad`.
bool CalcChainComponents(const BarSet& b, int upTo, Series& BandDevSmooth, Series& TurnoverRatio,
                         Series& VwmaRatio, Series& SmaDev26) {
  ChainStarts at;
  if (!StartsOf(b, upTo, at)) return false;
  const int first = at.first, last = at.last;
  const float s13 = static_cast<float>(first + 12), s4 = static_cast<float>(first + 3);

  // Volume and close times volume per slot, zero before the first bar (the averages) or before
  // slot 1 (the turnovers), so that a window reaching back adds and takes away nothing.
  constexpr int kPad = 16;
  alignas(16) double pairs[kSlots + 1 + kPad][2];   // averages: {volume, close * volume}
  alignas(16) double turnover[kSlots + 1 + kPad];  // turnovers: close * volume
  for (int k = 0; k < kPad + first; ++k) pairs[k][0] = pairs[k][1] = 0;
  for (int k = 0; k <= kPad; ++k) turnover[k] = 0;
  for (int i = 1; i <= last; ++i) {
    const double product = static_cast<double>(b.Close[i]) * b.Volume[i];
    turnover[kPad + i] = product;
    if (i >= first) {
      pairs[kPad + i][0] = b.Volume[i];
      pairs[kPad + i][1] = product;
    }
  }

  const __m128 zero = _mm_setzero_ps();
  const __m128 hundred = _mm_set1_ps(100.0f);
  const __m128 floatMax = _mm_set1_ps(3.40282347e+38f);
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  auto notFinite = [&](__m128 v) { return _mm_cmpnle_ps(_mm_and_ps(v, absMask), floatMax); };
  const __m128 allLanes = _mm_castsi128_ps(_mm_set1_epi32(-1));
  // Lanes of the deviations and gaps: band deviation, 26-week deviation, turnover gap, average gap.
  const __m128 devStarts = _mm_setr_ps(13, static_cast<float>(at.devFrom), 13, 13);
  const __m128 heldLanes[2] = {_mm_castsi128_ps(_mm_setr_epi32(-1, -1, 0, 0)), allLanes};
  const __m128 checkedAfter = _mm_castsi128_ps(_mm_setr_epi32(0, 0, -1, -1));  // the gaps
  const __m128 checkedUpTo = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, -1, -1));  // not the 26-week
  // Smoothings in the same lanes; the 26-week deviation passes through unsmoothed.
  const __m128 seeds = _mm_setr_ps(s13, 1e9f, s4, s13);
  const __m128 factors = _mm_setr_ps(2, 1, 1, 1);
  const __m128 divisors = _mm_setr_ps(13, 1, 3, 3);
  const __m128 passLane = _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, 0));
  // Quotients: 13-week average, 4-week average, 13-week and 4-week mean turnover.
  const __m128 quotientStarts = _mm_setr_ps(s13, s4, 13, 4);
  const __m128 periods = _mm_setr_ps(13, 4, 0, 0);

  __m128d sums13 = _mm_setzero_pd(), sums4 = _mm_setzero_pd(), turnovers = _mm_setzero_pd();
  __m128 prev = zero, bad = zero;
  float smaSum = 0;
  bool ok = true;
  alignas(16) float out[4];
  for (int i = 1; i <= last; ++i) {
    const int k = kPad + i;
    // Running sums: each stored back as a float after the double update.
    sums13 = _mm_add_pd(_mm_sub_pd(sums13, _mm_load_pd(pairs[k - 13])), _mm_load_pd(pairs[k]));
    sums4 = _mm_add_pd(_mm_sub_pd(sums4, _mm_load_pd(pairs[k - 4])), _mm_load_pd(pairs[k]));
    turnovers = _mm_add_pd(_mm_sub_pd(turnovers, _mm_setr_pd(turnover[k - 4], turnover[k - 13])),
                           _mm_set1_pd(turnover[k]));
    const __m128 f13 = _mm_cvtpd_ps(sums13), f4 = _mm_cvtpd_ps(sums4), fT = _mm_cvtpd_ps(turnovers);
    sums13 = _mm_cvtps_pd(f13);
    sums4 = _mm_cvtps_pd(f4);
    turnovers = _mm_cvtps_pd(fT);

    const __m128 slot = _mm_set1_ps(static_cast<float>(i));
    const __m128 both = _mm_movelh_ps(f13, f4);  // volume 13, close*volume 13, volume 4, c*v 4
    const __m128 numer = _mm_shuffle_ps(both, fT, _MM_SHUFFLE(0, 1, 3, 1));
    const __m128 denom = _mm_shuffle_ps(both, periods, _MM_SHUFFLE(1, 0, 2, 0));
    // A first window whose volumes add up to 0 faults; later ones are skipped.
    if ((i == first + 12 && _mm_cvtss_f32(denom) == 0) ||
        (i == first + 3 && _mm_cvtss_f32(_mm_shuffle_ps(denom, denom, 1)) == 0))
      ok = false;
    const __m128 written1 = _mm_and_ps(_mm_cmpge_ps(slot, quotientStarts), _mm_cmpneq_ps(denom, zero));
    const __m128 q1 = _mm_div_ps(numer, denom);
    bad = _mm_or_ps(bad, _mm_and_ps(written1, notFinite(q1)));
    const __m128 lines = _mm_and_ps(written1, q1);  // avg13, avg4, mean13, mean4
    const float avg13 = _mm_cvtss_f32(lines);

    float sma = 0;
    if (i <= upTo) {
      if (i <= 26) {
        smaSum = static_cast<float>(smaSum + b.Close[i]);
        if (i == 26) sma = smaSum / 26.0f;
      } else {
        smaSum = static_cast<float>(smaSum - b.Close[i - 26] + b.Close[i]);
        sma = smaSum / 26.0f;
      }
    }
    const float price = avg13 < b.Close[i] ? b.High[i] : b.Low[i];
    const __m128 from = _mm_unpacklo_ps(_mm_set_ss(price), _mm_set_ss(b.Close[i]));
    const __m128 line = _mm_unpacklo_ps(lines, _mm_set_ss(sma));
    const __m128 top = _mm_shuffle_ps(from, lines, _MM_SHUFFLE(1, 3, 1, 0));  // price, close, mean4, avg4
    const __m128 base = _mm_shuffle_ps(line, lines, _MM_SHUFFLE(0, 2, 1, 0));  // avg13, sma, mean13, avg13
    const bool held = b.RawOpen[i] != 0 || b.RawClose[i] != 0;
    const __m128 written2 = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(slot, devStarts), heldLanes[held]),
                                       _mm_cmpneq_ps(base, zero));
    const __m128 q2 = _mm_mul_ps(_mm_div_ps(_mm_sub_ps(top, base), base), hundred);
    const __m128 faulty2 = _mm_and_ps(written2, notFinite(q2));
    if (i > upTo) {
      bad = _mm_or_ps(bad, _mm_and_ps(faulty2, checkedAfter));
      continue;
    }
    bad = _mm_or_ps(bad, _mm_and_ps(faulty2, checkedUpTo));
    // The 26-week deviation skips a slot that fails instead of faulting.
    const __m128 in = _mm_andnot_ps(faulty2, _mm_and_ps(written2, q2));

    const __m128 next = _mm_add_ps(_mm_div_ps(_mm_mul_ps(_mm_sub_ps(in, prev), factors), divisors), prev);
    const __m128 running = _mm_cmpgt_ps(slot, seeds);
    bad = _mm_or_ps(bad, _mm_and_ps(running, notFinite(next)));
    prev = _mm_or_ps(_mm_and_ps(running, next), _mm_and_ps(_mm_cmpeq_ps(slot, seeds), in));
    _mm_store_ps(out, _mm_or_ps(_mm_andnot_ps(passLane, prev), _mm_and_ps(passLane, in)));
    BandDevSmooth[i] = out[0];
    SmaDev26[i] = out[1];
    TurnoverRatio[i] = out[2];
    VwmaRatio[i] = out[3];
  }
  // A float sum that once overflows stays infinite or NaN, so the last one tells.
  const __m128 sums = _mm_movelh_ps(_mm_cvtpd_ps(sums13), _mm_cvtpd_ps(sums4));
  bad = _mm_or_ps(bad, _mm_or_ps(notFinite(sums), notFinite(_mm_cvtpd_ps(turnovers))));
  return ok && std::isfinite(smaSum) && _mm_movemask_ps(bad) == 0;
}

#else

bool CalcChainComponents(const BarSet& b, int upTo, Series& BandDevSmooth, Series& TurnoverRatio,
                         Series& VwmaRatio, Series& SmaDev26) {
  return CalcChainComponentsOneLane(b, upTo, BandDevSmooth, TurnoverRatio, VwmaRatio, SmaDev26);
}

#endif

}  // namespace quelbo
