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

// Osc(S-1) >= 93 or Osc(S-2) >= 93.
bool ShortSearch1GaugeHolds(const GaugeWeeks& osc);
bool ShortSearch1GaugeHolds(const Series& osc, int S);
// Osc(S) >= 90, Osc(S-2) <= Osc(S-1), Osc(S-1) > Osc(S).
bool ShortSearch2GaugeHolds(const GaugeWeeks& osc);
bool ShortSearch2GaugeHolds(const Series& osc, int S);
// Osc(S) >= 93.
bool HighZoneGaugeHolds(const GaugeWeeks& osc);
bool HighZoneGaugeHolds(const Series& osc, int S);
// The strict drop of the band average in week S: bandAvg(S-1) > bandAvg(S).
bool BandTurnedDown(const Series& bandAvg, int S);
// The latest of weeks S-9..S holding the greatest stored (unadjusted) high.
int TenWeekPeak(const BarSet& bars, int S);
int TenWeekPeak(const Series& rawHigh, int S);
// Every month first..last closed at or above its open (empty months, 0 and 0, count as rises).
bool MonthsRose(const MonthArray& opens, const MonthArray& closes, int first, int last);

// The four months before SearchMonth each closed at or above their open, read from the stock's
// monthly bar file. Fails when SearchMonth is below 5: there are not four months before it.
bool MonthlyRiseTest(const SharedState& state);

}  // namespace quelbo
