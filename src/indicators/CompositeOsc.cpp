#include "indicators/CompositeOsc.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include "indicators/ArithmeticFault.h"
#include "indicators/BandChain.h"
#include "indicators/PriceComponents.h"
#include "indicators/VolumeComponents.h"

namespace quelbo {

namespace {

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

void ScoreSeries(const BinTable& table, const Series& values, Series& scores, int end) {
  for (int t = 13; t <= end; ++t) {
    const float v = values[t];
    // The number of edges v does not lie above is its bin; a NaN, above none, lands in the
    // lowest bin as the last branch of a cascade of "above" tests would put it.
    int k = 0;
    for (int j = 0; j < table.steps; ++j) k += !(v > table.edges[j]);
    scores[t] = table.scores[k];
  }
}

// An assignment that would overflow, or carry a NaN or infinity, is skipped; the target keeps
// its value and the loop goes on.
inline void AssignIfFinite(float& target, float value) {
  if (std::isfinite(value)) target = value;
}

void RunComposite(Series& osc, Series& smooth, float EndBar, const BarSet& b, CompositeParts& p) {
  // A bar set outside what loading guarantees ends the run before anything is written.
  if (!(b.LastBar <= kSlots) || !(b.FirstBar >= 1)) return;
  Series vwma{}, bandDev{}, sma26{};
  RunStep([&] { CalcRsi(15, 14, p.Rsi14, b.Close, b); });
  RunStep([&] { CalcPsyLine(2, p.PsyLine12, 12, b.LastBar, b.Close); });
  RunStep([&] { CalcVwma(13, vwma, b); });
  RunStep([&] { CalcBandDeviation(13, vwma, bandDev, b); });
  RunStep([&] { SmoothSeries(13, bandDev, p.BandDevSmooth, 2, 12, b); });
  RunStep([&] { CalcTurnoverRatio(p.TurnoverRatio, 4, 13, b); });
  RunStep([&] { CalcVwmaRatio(p.VwmaRatio, 4, 13, b); });
  RunStep([&] { CalcRangePos(30, p.RangePos30, b.High, b.Low, b.Close, b); });
  RunStep([&] { CalcSma(26, sma26, b.Close, b); });
  RunStep([&] { CalcSmaDeviation(26, b.Close, sma26, p.SmaDev26, b); });
  RunStep([&] { CalcRci(9, p.Rci9, 9, b.Close, b); });
  RunStep([&] { CalcVolumeBalance(6, p.VolumeBalance6, 6, b.Volume, b); });
  // Scoring beyond the last slot fails at once, before either output is touched.
  if (!(EndBar < kSlots + 1)) return;
  ScoreComposite(osc, smooth, p.Rsi14, p.PsyLine12, p.BandDevSmooth, p.TurnoverRatio, p.VwmaRatio,
                 p.RangePos30, p.SmaDev26, p.Rci9, p.VolumeBalance6, EndBar);
}

void RunCompositeSilently(Series& osc, Series& smooth, float EndBar, const BarSet& b,
                          CompositeParts& p) {
  try {
    RunComposite(osc, smooth, EndBar, b, p);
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

  struct Scores {
    Series bandDev{}, turnover{}, vwmaRatio{}, rci{}, rsi{}, psyLine{}, volumeBalance{}, rangePos{},
        smaDev{};
  } s;
  ScoreSeries(kBandDevTable, BandDevSmooth, s.bandDev, end);
  ScoreSeries(kTurnoverTable, TurnoverRatio, s.turnover, end);
  ScoreSeries(kVwmaRatioTable, VwmaRatio, s.vwmaRatio, end);
  ScoreSeries(kRciTable, Rci9, s.rci, end);
  ScoreSeries(kRsiTable, Rsi14, s.rsi, end);
  ScoreSeries(kPsyLineTable, PsyLine12, s.psyLine, end);
  ScoreSeries(kVolumeBalanceTable, VolumeBalance6, s.volumeBalance, end);
  ScoreSeries(kRangePosTable, RangePos30, s.rangePos, end);
  ScoreSeries(kSmaDevTable, SmaDev26, s.smaDev, end);

  // From slot 31 every component is defined when the bars start at slot 1.
  for (int t = 31; t <= end; ++t) {
    double sum = 0;
    sum += s.bandDev[t];
    sum += s.turnover[t];
    sum += s.vwmaRatio[t];
    sum += s.rci[t];
    sum += s.rsi[t];
    sum += s.psyLine[t];
    sum += s.volumeBalance[t];
    sum += s.rangePos[t];
    sum += s.smaDev[t];
    AssignIfFinite(osc[t], static_cast<float>(sum / 9));
  }

  smooth[13] = osc[13];
  for (int t = 14; t <= end; ++t) {
    const float prev = smooth[t - 1];
    const float diff = osc[t] - prev;
    AssignIfFinite(smooth[t], diff * 1.0f / 3.0f + prev);
  }

  for (int t = 1; t <= end; ++t) {
    AssignIfFinite(osc[t], 100.0f - osc[t]);
    AssignIfFinite(smooth[t], 100.0f - smooth[t]);
  }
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

}  // namespace quelbo
