#pragma once
// The three screening conditions. Each decides for the stock loaded (and split-adjusted) last into
// state.Bars at the week state.SearchBar: it sets passFlag to 1 when the stock passes and leaves it
// unchanged otherwise. They read state.SearchMonth and state.DataRoot for the monthly bars.
//
// The predicates below are the decisions of the conditions once their series are computed; the
// conditions apply them in a fixed order (the monthly file is read only when everything weekly
// has held).

#include <cstdint>

#include "data/BarSet.h"
#include "data/DataStore.h"
#include "data/ScreeningKind.h"
#include "data/ScreeningSettings.h"
#include "indicators/GaugeAtWeek.h"

namespace quelbo {

struct SharedState;

// Short-sell search 1: the gauge reached 93 in one of the two weeks before S, the smoothed band
// deviation dropped in week S, and the greatest stored high of weeks S-9..S lies before S.
// Also writes the carried-over work arrays StockVwma, StockBandDev, StockBandAvg, StockTurnMark(S).
void TestShortSearch1(int16_t& passFlag, SharedState& state);
// Short-sell search 2: the gauge peaked in week S-1 and eased in week S while staying at 90 or above.
void TestShortSearch2(int16_t& passFlag, SharedState& state);
// High-price zone: the gauge stands at 93 or above in week S.
void TestHighZone(int16_t& passFlag, SharedState& state);

// The condition of a screening kind.
using ConditionFn = void (*)(int16_t& passFlag, SharedState& state);
ConditionFn ConditionOf(ScreeningKind kind);
// The same conditions with the whole gauge computed for every stock, as the reference the
// short way is checked against.
ConditionFn ReferenceConditionOf(ScreeningKind kind);

// --- Decisions on computed series (S is the search week's slot, at least 10) ---

// Osc(S-1) >= 93 or Osc(S-2) >= 93 (`gauge` in place of 93).
bool ShortSearch1GaugeHolds(const GaugeWeeks& osc, float gauge = 93);
bool ShortSearch1GaugeHolds(const Series& osc, int S, float gauge = 93);
// Osc(S) >= 90, Osc(S-2) <= Osc(S-1), Osc(S-1) > Osc(S) (`gauge` in place of 90).
bool ShortSearch2GaugeHolds(const GaugeWeeks& osc, float gauge = 90);
bool ShortSearch2GaugeHolds(const Series& osc, int S, float gauge = 90);
// Osc(S) >= 93 (`gauge` in place of 93).
bool HighZoneGaugeHolds(const GaugeWeeks& osc, float gauge = 93);
bool HighZoneGaugeHolds(const Series& osc, int S, float gauge = 93);
// The strict drop of the band average in week S: bandAvg(S-1) > bandAvg(S).
bool BandTurnedDown(const Series& bandAvg, int S);
// The latest of weeks S-9..S (S-weeks+1..S, from slot 1 at the earliest) holding the greatest
// stored (unadjusted) high.
int TenWeekPeak(const BarSet& bars, int S, int weeks = 10);
int TenWeekPeak(const Series& rawHigh, int S, int weeks = 10);
// Every month first..last closed at or above its open (empty months, 0 and 0, count as rises).
bool MonthsRose(const MonthArray& opens, const MonthArray& closes, int first, int last);

// The four (state.Screening.months) months before SearchMonth each closed at or above their open,
// read from the stock's monthly bar file. Fails when SearchMonth is below 5 (months + 1): there are
// not four months before it. No months: holds.
bool MonthlyRiseTest(const SharedState& state);

// Mean weekly turnover (stored close x volume, in double) of weeks S-12..S; a week before slot 1
// counts as 0.
double MeanTurnover(const Series& rawClose, const SlotArray<double>& volume, int S);
// The settings' price, turnover and margin filters on the stock in state.Bars at week S; all hold
// with the standard settings.
bool StockFiltersHold(const SharedState& state, int S);
bool StockFiltersHold(const ScreeningSettings& settings, float code, float rawClose, double meanTurnover);

}  // namespace quelbo
