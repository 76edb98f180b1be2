#pragma once
// The four components of the composite gauge that look at prices alone. Each writes only the
// slots it names and leaves the rest of `Out` as it was. They may throw ArithmeticFault (see
// ArithmeticFault.h), and std::out_of_range when the periods would reach outside the slots.

#include "data/BarSet.h"

namespace quelbo {

// Relative strength with plain averages, slots FirstBar + Start - 1 .. LastBar, each over the
// Period changes ending there. No change at all gives 100.
void CalcRsi(float Start, float Period, Series& Out, const Series& Prices, const BarSet& bars);

// Share of rising prices among the Period changes ending at each slot Start + Period ..
// LastSlot, in percent. Windows are placed by absolute slot, not from FirstBar.
void CalcPsyLine(float Start, Series& Out, float Period, float LastSlot, const Series& Prices);
// The rises CalcPsyLine counts in the window of the `period` changes after slot i.
int PsyLineCount(const Series& Prices, int i, int period);

// Rank correlation of date and price over Period bars, slots Start..LastBar, -100..100.
void CalcRci(float Start, Series& Out, float Period, const Series& Prices, const BarSet& bars);

// Sorts Values(1..Count) from highest to lowest, moving Positions along. Equal values end up in
// the order this particular quicksort leaves them, which decides the ranks of equal prices.
void QuickSortDesc(float Count, Series& Values, SlotArray<int>& Positions);

// Distance of the close below the high of the Period - 1 bars before it, in percent of their
// range, slots Period..LastBar; a slot whose range is flat is not written.
void CalcRangePos(float Period, Series& Out, const Series& Highs, const Series& Lows,
                  const Series& Closes, const BarSet& bars);

}  // namespace quelbo
