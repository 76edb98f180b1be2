#include "screening/Conditions.h"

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
bool ShortSearch1GaugeHolds(const GaugeWeeks& osc) { return !(osc[1] < 93 && osc[0] < 93); }

bool ShortSearch2GaugeHolds(const GaugeWeeks& osc) {
  return osc[2] >= 90 && osc[0] <= osc[1] && osc[1] > osc[2];
}

bool HighZoneGaugeHolds(const GaugeWeeks& osc) { return osc[2] >= 93; }

namespace {
GaugeWeeks WeeksOf(const Series& osc, int S) { return GaugeWeeks{{osc[S - 2], osc[S - 1], osc[S]}}; }
}  // namespace

bool ShortSearch1GaugeHolds(const Series& osc, int S) { return ShortSearch1GaugeHolds(WeeksOf(osc, S)); }
bool ShortSearch2GaugeHolds(const Series& osc, int S) { return ShortSearch2GaugeHolds(WeeksOf(osc, S)); }
bool HighZoneGaugeHolds(const Series& osc, int S) { return HighZoneGaugeHolds(WeeksOf(osc, S)); }

bool BandTurnedDown(const Series& bandAvg, int S) { return bandAvg[S - 1] > bandAvg[S]; }

int TenWeekPeak(const BarSet& bars, int S) { return TenWeekPeak(bars.RawHigh, S); }

int TenWeekPeak(const Series& rawHigh, int S) {
  int p = S - 9;
  float h = rawHigh[S - 9];
  for (int i = S - 9; i <= S; ++i) {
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
  if (M < 5) return false;
  MonthArray opens{}, highs{}, lows{}, closes{};
  ReadMonthlySlice(state.DataRoot, state.Bars.CurrentCode, static_cast<int16_t>(M - 4),
                   static_cast<int16_t>(M - 1), opens, highs, lows, closes);
  return MonthsRose(opens, closes, M - 4, M - 1);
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
  const int p = TenWeekPeak(bars, S);

  state.StockTurnMark[S] = BandTurnedDown(state.StockBandAvg, S) ? 3.0f : 0.0f;
  if (state.StockTurnMark[S] != 3) return;
  // The gauge changes no state and cannot fail, so it is computed once the cheap weekly tests
  // have held; what the stock leaves behind is the same as computing it first.
  if (p == S) return;
  if (!ShortSearch1GaugeHolds(Gauge(state.SearchBar, bars))) return;
  if (!MonthlyRiseTest(state)) return;
  passFlag = 1;
}

template <GaugeFn Gauge>
void ShortSearch2(int16_t& passFlag, SharedState& state) {
  const int S = SearchWeek(state);
  if (!WeekInRange(S)) return;
  if (!ShortSearch2GaugeHolds(Gauge(state.SearchBar, state.Bars))) return;
  if (!MonthlyRiseTest(state)) return;
  passFlag = 1;
}

template <GaugeFn Gauge>
void HighZone(int16_t& passFlag, SharedState& state) {
  const int S = SearchWeek(state);
  if (!WeekInRange(S)) return;
  if (!HighZoneGaugeHolds(Gauge(state.SearchBar, state.Bars))) return;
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
  return nullptr;
}

ConditionFn ReferenceConditionOf(ScreeningKind kind) {
  switch (kind) {
    case ScreeningKind::ShortSearch1: return &ShortSearch1<&CalcGaugeAtWeekFully, &CalcBandChainStepByStep>;
    case ScreeningKind::ShortSearch2: return &ShortSearch2<&CalcGaugeAtWeekFully>;
    case ScreeningKind::HighZone: return &HighZone<&CalcGaugeAtWeekFully>;
  }
  return nullptr;
}

}  // namespace quelbo
