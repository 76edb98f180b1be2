#include "indicators/CompositeOsc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "indicators/ArithmeticFault.h"
#include "indicators/BandChain.h"
#include "indicators/ChainComponents.h"
#include "indicators/PriceComponents.h"
#include "indicators/VolumeComponents.h"

namespace quelbo {

namespace {

constexpr int kComponents = 9;

// Bin k holds top - k*width < v <= top - (k-1)*width; bin 0 everything above top, bin `steps`
// everything at or below the lowest edge. The edges are whole numbers, exact as floats.
struct BinTable {
  float edges[19];
  float scores[20];
  int steps;
};

constexpr BinTable MakeTable(int top, int width, int steps, bool reversed) {
  BinTable t{};
  t.steps = steps;
  for (int j = 0; j < steps; ++j) t.edges[j] = static_cast<float>(top - j * width);
  for (int k = 0; k <= steps; ++k)
    t.scores[k] = static_cast<float>((reversed ? steps - k : k) * 100.0 / steps);
  return t;
}

constexpr BinTable kBandDevTable = MakeTable(12, 2, 13, false);
constexpr BinTable kTurnoverTable = MakeTable(30, 5, 13, false);
constexpr BinTable kVwmaRatioTable = MakeTable(8, 2, 9, false);
constexpr BinTable kRciTable = MakeTable(90, 10, 19, false);
constexpr BinTable kRsiTable = MakeTable(90, 10, 9, false);
constexpr BinTable kPsyLineTable = MakeTable(90, 10, 9, false);
constexpr BinTable kVolumeBalanceTable = MakeTable(90, 10, 19, false);
constexpr BinTable kRangePosTable = MakeTable(90, 10, 9, true);
constexpr BinTable kSmaDevTable = MakeTable(30, 5, 13, false);

// In scoring order.
constexpr const BinTable* kTables[kComponents] = {
    &kBandDevTable, &kTurnoverTable,      &kVwmaRatioTable, &kRciTable,   &kRsiTable,
    &kPsyLineTable, &kVolumeBalanceTable, &kRangePosTable,  &kSmaDevTable};

// The bin of v is the number of edges v does not lie above: 0 above the top edge, `steps` at or
// below the lowest one (a NaN, above no edge, lands there too, as the last branch of a cascade of
// "above" tests would put it). In between, (top - v) / width estimates it to within one, and the
// two edges around the estimate settle it exactly.
int BinOf(const BinTable& table, float v) {
  if (v > table.edges[0]) return 0;
  const int inner = table.steps - 1;
  if (!(v > table.edges[inner])) return table.steps;
  const float width = table.edges[0] - table.edges[1];
  int k = static_cast<int>((table.edges[0] - v) / width) + 1;
  k = k < inner ? k : inner;
  if (v > table.edges[k - 1]) return k - 1;
  if (!(v > table.edges[k])) return k + 1;
  return k;
}

// The nine scores of one slot added in table order, in double.
double ScoreSum(const float (&values)[kComponents]) {
  double sum = 0;
  for (int c = 0; c < kComponents; ++c) sum += kTables[c]->scores[BinOf(*kTables[c], values[c])];
  return sum;
}

#if defined(__SSE2__)
// BinOf for four slots at a time, without branches.
class Bins4 {
 public:
  explicit Bins4(const BinTable& table)
      : top_(_mm_set1_ps(table.edges[0])),
        lowest_(_mm_set1_ps(table.edges[table.steps - 1])),
        width_(_mm_set1_ps(table.edges[0] - table.edges[1])),
        perWidth_(_mm_set1_ps(1 / (table.edges[0] - table.edges[1]))),
        inner_(_mm_set1_ps(static_cast<float>(table.steps - 1))),
        steps_(_mm_set1_ps(static_cast<float>(table.steps))) {}

  void Of(const float* values, int* bins) const {
    const __m128 one = _mm_set1_ps(1);
    const __m128 v = _mm_loadu_ps(values);
    // Estimate; max() turns a NaN into 0, and the clamps keep the conversion in range.
    __m128 q = _mm_mul_ps(_mm_sub_ps(top_, v), perWidth_);
    q = _mm_min_ps(_mm_max_ps(q, _mm_setzero_ps()), inner_);
    const __m128 k = _mm_add_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(q)), one);
    const __m128 above = _mm_sub_ps(top_, _mm_mul_ps(_mm_sub_ps(k, one), width_));
    const __m128 below = _mm_sub_ps(top_, _mm_mul_ps(k, width_));
    __m128 bin = _mm_sub_ps(k, _mm_and_ps(_mm_cmpgt_ps(v, above), one));
    bin = _mm_add_ps(bin, _mm_and_ps(_mm_cmpngt_ps(v, below), one));
    bin = _mm_andnot_ps(_mm_cmpgt_ps(v, top_), bin);
    const __m128 atBottom = _mm_cmpngt_ps(v, lowest_);
    bin = _mm_or_ps(_mm_and_ps(atBottom, steps_), _mm_andnot_ps(atBottom, bin));
    _mm_store_si128(reinterpret_cast<__m128i*>(bins), _mm_cvttps_epi32(bin));
  }

 private:
  __m128 top_, lowest_, width_, perWidth_, inner_, steps_;
};
#endif

// An assignment that would overflow, or carry a NaN or infinity, is skipped; the target keeps
// its value and the loop goes on.
inline void AssignIfFinite(float& target, float value) {
  if (std::isfinite(value)) target = value;
}

void RunComposite(Series& osc, Series& smooth, float EndBar, const BarSet& b, CompositeParts& p,
                  bool stepByStep) {
  // A bar set outside what loading guarantees ends the run before anything is written.
  if (!(b.LastBar <= kSlots) || !(b.FirstBar >= 1)) return;
  // The components on running sums and smoothings in one pass where none of their steps
  // faults; step by step otherwise, each fault ending only its own step.
  const bool chained = !stepByStep && CalcChainComponents(b, SlotOf(b.LastBar), p.BandDevSmooth,
                                                          p.TurnoverRatio, p.VwmaRatio, p.SmaDev26);
  if (!chained) p.BandDevSmooth = p.TurnoverRatio = p.VwmaRatio = p.SmaDev26 = Series{};
  Series vwma{}, bandDev{}, sma26{};
  RunStep([&] { CalcRsi(15, 14, p.Rsi14, b.Close, b); });
  RunStep([&] { CalcPsyLine(2, p.PsyLine12, 12, b.LastBar, b.Close); });
  if (!chained) {
    RunStep([&] { CalcVwma(13, vwma, b); });
    RunStep([&] { CalcBandDeviation(13, vwma, bandDev, b); });
    RunStep([&] { SmoothSeries(13, bandDev, p.BandDevSmooth, 2, 12, b); });
    RunStep([&] { CalcTurnoverRatio(p.TurnoverRatio, 4, 13, b); });
    RunStep([&] { CalcVwmaRatio(p.VwmaRatio, 4, 13, b); });
  }
  RunStep([&] { CalcRangePos(30, p.RangePos30, b.High, b.Low, b.Close, b); });
  if (!chained) {
    RunStep([&] { CalcSma(26, sma26, b.Close, b); });
    RunStep([&] { CalcSmaDeviation(26, b.Close, sma26, p.SmaDev26, b); });
  }
  RunStep([&] { CalcRci(9, p.Rci9, 9, b.Close, b); });
  RunStep([&] { CalcVolumeBalance(6, p.VolumeBalance6, 6, b.Volume, b); });
  // Scoring beyond the last slot fails at once, before either output is touched.
  if (!(EndBar < kSlots + 1)) return;
  ScoreComposite(osc, smooth, p.Rsi14, p.PsyLine12, p.BandDevSmooth, p.TurnoverRatio, p.VwmaRatio,
                 p.RangePos30, p.SmaDev26, p.Rci9, p.VolumeBalance6, EndBar);
}

void RunCompositeSilently(Series& osc, Series& smooth, float EndBar, const BarSet& b,
                          CompositeParts& p, bool stepByStep = false) {
  try {
    RunComposite(osc, smooth, EndBar, b, p, stepByStep);
  } catch (const std::exception&) {
    // Any fault other than an arithmetic one ends the run quietly, outputs as far as written.
  }
}

}  // namespace

void ScoreComposite(Series& osc, Series& smooth, const Series& Rsi14, const Series& PsyLine12,
                    const Series& BandDevSmooth, const Series& TurnoverRatio,
                    const Series& VwmaRatio, const Series& RangePos30, const Series& SmaDev26,
                    const Series& Rci9, const Series& VolumeBalance6, float EndBar) {
  if (!(EndBar < kSlots + 1)) throw std::out_of_range("ScoreComposite: EndBar beyond slot 300");
  const int end = EndBar < 1 ? 0 : SlotOf(EndBar);

  // Every slot from 13 on is scored, but only slots from 31 on are averaged, so the scores are
  // made only there and summed right away, in double and in table order.
  const Series* values[kComponents] = {&BandDevSmooth, &TurnoverRatio, &VwmaRatio,
                                       &Rci9,          &Rsi14,         &PsyLine12,
                                       &VolumeBalance6, &RangePos30,   &SmaDev26};
  // The smoothing of the average follows it slot by slot: its chain of divisions then overlaps
  // the scoring of the slots after it. Slots 14..30 smooth what the caller's array holds.
  smooth[13] = osc[13];
  float prev = smooth[13];  // held here rather than read back from the array just written
  auto smoothTo = [&](int t) {
    const float diff = osc[t] - prev;
    const float next = diff * 1.0f / 3.0f + prev;
    if (std::isfinite(next)) {
      smooth[t] = next;
      prev = next;
    } else {
      prev = smooth[t];  // the failed assignment is skipped
    }
  };
  for (int t = 14; t <= std::min(end, 30); ++t) smoothTo(t);

  int t = 31;
#if defined(__SSE2__)
  const Bins4 bins4[kComponents] = {Bins4(*kTables[0]), Bins4(*kTables[1]), Bins4(*kTables[2]),
                                    Bins4(*kTables[3]), Bins4(*kTables[4]), Bins4(*kTables[5]),
                                    Bins4(*kTables[6]), Bins4(*kTables[7]), Bins4(*kTables[8])};
  for (; t + 3 <= end; t += 4) {
    alignas(16) int bins[kComponents][4];
    for (int c = 0; c < kComponents; ++c) bins4[c].Of(&(*values[c])[t], bins[c]);
    for (int l = 0; l < 4; ++l) {
      double sum = 0;
      for (int c = 0; c < kComponents; ++c) sum += kTables[c]->scores[bins[c][l]];
      AssignIfFinite(osc[t + l], static_cast<float>(sum / 9));
      smoothTo(t + l);
    }
  }
#endif
  for (; t <= end; ++t) {
    float at[kComponents];
    for (int c = 0; c < kComponents; ++c) at[c] = (*values[c])[t];
    AssignIfFinite(osc[t], static_cast<float>(ScoreSum(at) / 9));
    smoothTo(t);
  }

  for (int t = 1; t <= end; ++t) {
    AssignIfFinite(osc[t], 100.0f - osc[t]);
    AssignIfFinite(smooth[t], 100.0f - smooth[t]);
  }
}

float GaugeFromComponents(const float (&values)[kComponents]) {
  // As the average is stored and then turned upside down; both are finite for any input.
  return 100.0f - static_cast<float>(ScoreSum(values) / 9);
}

void CalcCompositeOsc(Series& osc, Series& smooth, float EndBar, const BarSet& bars) {
  CompositeParts parts;
  RunCompositeSilently(osc, smooth, EndBar, bars, parts);
}

void CalcCompositeOsc(Series& osc, Series& smooth, float EndBar, const BarSet& bars,
                      CompositeParts& parts) {
  parts = CompositeParts{};
  RunCompositeSilently(osc, smooth, EndBar, bars, parts);
}

void CalcCompositeOscStepByStep(Series& osc, Series& smooth, float EndBar, const BarSet& bars,
                                CompositeParts& parts) {
  parts = CompositeParts{};
  RunCompositeSilently(osc, smooth, EndBar, bars, parts, true);
}

}  // namespace quelbo
