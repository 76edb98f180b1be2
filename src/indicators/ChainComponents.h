#pragma once
// The four components of the composite gauge that rest on running sums and recursive smoothings
// (the smoothed band deviation, the turnover gap, the average gap and the 26-week deviation),
// computed side by side in one pass over the slots. The smoothings and sums are chains of
// dependent divisions; run together, the processor overlaps them.

#include "data/BarSet.h"

namespace quelbo {

// Slots 1..upTo of each, exactly as CalcBandChain's routines, CalcTurnoverRatio, CalcVwmaRatio and
// CalcSma with CalcSmaDeviation write them on fresh arrays (0 where they write nothing); slots
// after upTo are left as they were. False where those routines would fault in a way that changes
// slots 1..upTo: at any slot up to upTo, or up to LastBar in the turnover and average gaps, which
// are computed whole before they are smoothed; the outputs are then of no use. Needs whole-number
// FirstBar and LastBar with 1 <= FirstBar, FirstBar + 25 <= upTo <= LastBar <= 300.
bool CalcChainComponents(const BarSet& bars, int upTo, Series& BandDevSmooth, Series& TurnoverRatio,
                         Series& VwmaRatio, Series& SmaDev26);

// The same one slot and one chain at a time: the form the lanes of the above are checked against.
bool CalcChainComponentsOneLane(const BarSet& bars, int upTo, Series& BandDevSmooth,
                                Series& TurnoverRatio, Series& VwmaRatio, Series& SmaDev26);

// CalcBandChain's three passes (CalcVwma, CalcBandDeviation, SmoothSeries with 13 bars and 2/13)
// in one, on arrays that may hold an earlier security's values. False, with the arrays as they
// were, where a pass would fault or where the average has no full window (the passes then treat
// the arrays in ways one pass does not follow).
bool CalcBandChainInOnePass(Series& vwma, Series& dev, Series& smooth, const BarSet& bars);

}  // namespace quelbo
