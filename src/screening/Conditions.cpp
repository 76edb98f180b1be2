/*
 * Implements the three screening conditions and the predicates they combine. Each condition takes
 * the search week's slot S and returns at once unless S lies in 10..kSlots. It then applies the
 * weekly tests, the settings' filters and the gauge test, and reads the monthly file last;
 * passFlag is set only when all of them hold. The gauge and band-chain steps are template
 * parameters, so the normal and the reference conditions share one order of tests. Short-sell
 * search 1 also writes the band work arrays and StockTurnMark into state.
 */
#include "screening/Conditions.h"

#include <algorithm>
#include <cmath>

#include "data/SharedState.h"
#include "indicators/BandChain.h"

namespace quelbo {

namespace {

// Weeks S-9..S must exist; the run never calls a condition outside this (it needs 51 weeks of
// history before S), but a direct caller might.
bool WeekInRange(int S) { return S >= 10 && S <= kSlots; }

int SearchWeek(const SharedState& state) { return SlotOf(state.SearchBar); }

}  // namespace

// GaugeWeeks holds S-2, S-1, S.
bool ShortSearch1GaugeHolds(const GaugeWeeks& osc, float gauge) { return !(osc[1] < gauge && osc[0] < gauge); }

// With gauge 90, the values 88, 97, 92 hold: 92 >= 90, 88 <= 97 and 97 > 92.
bool ShortSearch2GaugeHolds(const GaugeWeeks& osc, float gauge) {
  return osc[2] >= gauge && osc[0] <= osc[1] && osc[1] > osc[2];
}

bool HighZoneGaugeHolds(const GaugeWeeks& osc, float gauge) { return osc[2] >= gauge; }

namespace {
GaugeWeeks WeeksOf(const Series& osc, int S) { return GaugeWeeks{{osc[S - 2], osc[S - 1], osc[S]}}; }
}  // namespace

bool ShortSearch1GaugeHolds(const Series& osc, int S, float gauge) {
  return ShortSearch1GaugeHolds(WeeksOf(osc, S), gauge);
}
bool ShortSearch2GaugeHolds(const Series& osc, int S, float gauge) {
  return ShortSearch2GaugeHolds(WeeksOf(osc, S), gauge);
}
bool HighZoneGaugeHolds(const Series& osc, int S, float gauge) { return HighZoneGaugeHolds(WeeksOf(osc, S), gauge); }

bool BandTurnedDown(const Series& bandAvg, int S) { return bandAvg[S - 1] > bandAvg[S]; }

int TenWeekPeak(const BarSet& bars, int S, int weeks) { return TenWeekPeak(bars.RawHigh, S, weeks); }

int TenWeekPeak(const Series& rawHigh, int S, int weeks) {
  // The window is clamped to start at slot 1. Because the comparison is >=, a tie goes to the
  // later week: highs of 50, 60, 60 give the third week.
  const int first = std::max(1, S - weeks + 1);
  int p = first;
  float h = rawHigh[first];
  for (int i = first; i <= S; ++i) {
    if (rawHigh[i] >= h) {
      p = i;
      h = rawHigh[i];
    }
  }
  return p;
}

bool MonthsRose(const MonthArray& opens, const MonthArray& closes, int first, int last) {
  for (int m = first; m <= last; ++m)
    if (opens[m] > closes[m]) return false;
  return true;
}

bool MonthlyRiseTest(const SharedState& state) {
  const int M = state.SearchMonth;
  const int n = state.Screening.months;
  // A zero or negative month count passes without reading any file. Months M-n..M-1 must all
  // exist, so M must be at least n+1.
  if (n <= 0) return true;
  if (M < n + 1) return false;
  MonthArray opens{}, highs{}, lows{}, closes{};
  ReadMonthlySlice(state.DataRoot, state.Bars.CurrentCode, static_cast<int16_t>(M - n),
                   static_cast<int16_t>(M - 1), opens, highs, lows, closes);
  return MonthsRose(opens, closes, M - n, M - 1);
}

double MeanTurnover(const Series& rawClose, const SlotArray<double>& volume, int S) {
  double sum = 0;
  // The divisor stays 13 even when early weeks are skipped. For S=5 the five real weeks are summed
  // and divided by 13.
  for (int i = S - 12; i <= S; ++i)
    if (i >= 1) sum += static_cast<double>(rawClose[i]) * volume[i];
  return sum / 13;
}

bool StockFiltersHold(const ScreeningSettings& s, float code, float rawClose, double meanTurnover) {
  if (static_cast<double>(rawClose) < s.minPrice) return false;
  if (s.minTurnover > 0 && meanTurnover < s.minTurnover) return false;
  // The margin filter applies only when marks are present. The float code is rounded to an int
  // before the lookup.
  if (s.shortableOnly && s.marks &&
      s.marks->of(static_cast<int>(std::nearbyint(code))) == MarginMark::NotShortable)
    return false;
  return true;
}

bool StockFiltersHold(const SharedState& state, int S) {
  const ScreeningSettings& s = state.Screening;
  const BarSet& b = state.Bars;
  // With every filter off the stock passes at once, and no turnover is computed.
  if (s.minPrice == 0 && s.minTurnover == 0 && !s.shortableOnly) return true;
  // MeanTurnover runs only when a turnover minimum is set; otherwise 0 is passed, and the turnover
  // test ignores it.
  return StockFiltersHold(s, b.CurrentCode, b.RawClose[S], s.minTurnover > 0 ? MeanTurnover(b.RawClose, b.Volume, S) : 0);
}

namespace {

using GaugeFn = GaugeWeeks (*)(float EndBar, const BarSet& bars);
using BandChainFn = void (*)(Series& vwma, Series& dev, Series& smooth, const BarSet& bars);

template <GaugeFn Gauge, BandChainFn BandChain>
void ShortSearch1(int16_t& passFlag, SharedState& state) {
  const int S = SearchWeek(state);
  if (!WeekInRange(S)) return;
  const BarSet& bars = state.Bars;

  BandChain(state.StockVwma, state.StockBandDev, state.StockBandAvg, bars);
  // p == S means week S itself holds the highest high, and the stock then fails below.
  const int p = TenWeekPeak(bars, S, state.Screening.peakWeeks);

  // The mark is written as 3 or 0 before any later test can return, so StockTurnMark[S] is set for
  // each stock that reaches this line.
  state.StockTurnMark[S] = BandTurnedDown(state.StockBandAvg, S) ? 3.0f : 0.0f;
  if (state.StockTurnMark[S] != 3) return;
  // The gauge changes no state and cannot fail, so it is computed once the cheap weekly tests
  // have held; what the stock leaves behind is the same as computing it first.
  if (p == S) return;
  if (!StockFiltersHold(state, S)) return;
  if (!ShortSearch1GaugeHolds(Gauge(state.SearchBar, bars), state.Screening.gauge1)) return;
  if (!MonthlyRiseTest(state)) return;
  passFlag = 1;
}

template <GaugeFn Gauge>
void ShortSearch2(int16_t& passFlag, SharedState& state) {
  const int S = SearchWeek(state);
  if (!WeekInRange(S)) return;
  // The second search and the high zone use neither the band chain nor the peak; only the filters,
  // the gauge and the months decide.
  if (!StockFiltersHold(state, S)) return;
  if (!ShortSearch2GaugeHolds(Gauge(state.SearchBar, state.Bars), state.Screening.gauge2)) return;
  if (!MonthlyRiseTest(state)) return;
  passFlag = 1;
}

template <GaugeFn Gauge>
void HighZone(int16_t& passFlag, SharedState& state) {
  const int S = SearchWeek(state);
  if (!WeekInRange(S)) return;
  if (!StockFiltersHold(state, S)) return;
  if (!HighZoneGaugeHolds(Gauge(state.SearchBar, state.Bars), state.Screening.gaugeHigh)) return;
  if (!MonthlyRiseTest(state)) return;
  passFlag = 1;
}

}  // namespace

void TestShortSearch1(int16_t& passFlag, SharedState& state) {
  ShortSearch1<&CalcGaugeAtWeek, &CalcBandChain>(passFlag, state);
}
void TestShortSearch2(int16_t& passFlag, SharedState& state) {
  ShortSearch2<&CalcGaugeAtWeek>(passFlag, state);
}
void TestHighZone(int16_t& passFlag, SharedState& state) { HighZone<&CalcGaugeAtWeek>(passFlag, state); }

ConditionFn ConditionOf(ScreeningKind kind) {
  switch (kind) {
    case ScreeningKind::ShortSearch1: return &TestShortSearch1;
    case ScreeningKind::ShortSearch2: return &TestShortSearch2;
    case ScreeningKind::HighZone: return &TestHighZone;
  }
  // A value outside the three kinds gives a null function, and callers must check for it.
  return nullptr;
}

ConditionFn ReferenceConditionOf(ScreeningKind kind) {
  switch (kind) {
    // These variants compute the whole gauge and the band chain step by step, yet apply the tests
    // in the same order.
    case ScreeningKind::ShortSearch1: return &ShortSearch1<&CalcGaugeAtWeekFully, &CalcBandChainStepByStep>;
    case ScreeningKind::ShortSearch2: return &ShortSearch2<&CalcGaugeAtWeekFully>;
    case ScreeningKind::HighZone: return &HighZone<&CalcGaugeAtWeekFully>;
  }
  return nullptr;
}

}  // namespace quelbo
