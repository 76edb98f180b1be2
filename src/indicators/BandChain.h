#pragma once
// The 13-bar volume-weighted average, its band deviation and the recursive smoothing on which the
// main chart, the composite gauge and short-sell search 1 rest. Each writes only the slots it
// names and leaves the rest of `out` as it was. May throw ArithmeticFault (see ArithmeticFault.h).

#include "data/BarSet.h"

namespace quelbo {

// N-bar volume-weighted average of Close, slots FirstBar + N - 1 .. LastBar.
void CalcVwma(float N, Series& out, const BarSet& bars);

// Percent distance of High (close above the average) or Low from avg, slots N..LastBar where
// avg is nonzero.
void CalcBandDeviation(float N, const Series& avg, Series& out, const BarSet& bars);
// The same for slots from..to only, from the given prices.
void CalcBandDeviation(const Series& avg, Series& out, const Series& high, const Series& low,
                       const Series& close, int from, int to);

// out(i) = (in(i) - out(i-1)) * q / (r + 1) + out(i-1), seeded with in at FirstBar + N - 1.
void SmoothSeries(float N, const Series& in, Series& out, float q, float r, const BarSet& bars);

// The chain with the constants every caller uses: 13 bars, smoothing 2/13. `vwma` and `dev` are
// the caller's work arrays (fresh or carried over), `smooth` the result. A fault ends only the
// routine it happens in; the chain goes on, as in the composite gauge.
void CalcBandChain(Series& vwma, Series& dev, Series& smooth, const BarSet& bars);
// The same, the three routines one after the other: the plain reference of the above, which
// runs them in one pass where none faults.
void CalcBandChainStepByStep(Series& vwma, Series& dev, Series& smooth, const BarSet& bars);

}  // namespace quelbo
