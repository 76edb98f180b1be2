#pragma once
// The composite gauge as a screening reads it: only at weeks S-2..S. The values are those that
// CalcCompositeOsc writes there with EndBar = S on fresh arrays, bit for bit; what no condition
// reads (slots after S, the smoothed gauge, components at other weeks) is not computed.

#include "data/BarSet.h"

namespace quelbo {

// The three gauge values at EndBar - 2, EndBar - 1 and EndBar (EndBar from 3 to 300).
struct GaugeWeeks {
  float at[3];
  float operator[](int slotFromS2) const { return at[slotFromS2]; }
};

// Falls back to the full CalcCompositeOsc whenever the short way could differ: bars outside the
// ordinary (a price that is negative, tiny, huge, -0 or NaN, a volume that is not a positive
// amount), weeks too close to the first bar, or any division fault or overflow up to EndBar.
GaugeWeeks CalcGaugeAtWeek(float EndBar, const BarSet& bars);

// The same values through the full routine, every component step by step: the plain reference
// for the short way.
GaugeWeeks CalcGaugeAtWeekFully(float EndBar, const BarSet& bars);

// The short way alone: false (and nothing to use) where it would need the full routine.
bool TryGaugeAtWeek(float EndBar, const BarSet& bars, GaugeWeeks& out);

}  // namespace quelbo
