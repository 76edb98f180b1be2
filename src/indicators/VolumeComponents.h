#pragma once
// The four components of the composite gauge that rest on volume or on moving averages. Each
// writes only the slots it names and leaves the rest of `Out` as it was. They may throw
// ArithmeticFault (see ArithmeticFault.h), except CalcSmaDeviation, which skips a failing slot;
// std::out_of_range when the periods would reach outside the slots.

#include "data/BarSet.h"

namespace quelbo {

// Smoothed (1/3) percentage gap of the Short-bar over the Long-bar mean turnover (volume times
// close); the smoothing is seeded at FirstBar + Short - 1.
void CalcTurnoverRatio(Series& Out, float Short, float Long, const BarSet& bars);

// Smoothed (1/3) percentage gap of the Short-bar over the Long-bar volume-weighted average; the
// smoothing is seeded at FirstBar + Long - 1.
void CalcVwmaRatio(Series& Out, float Short, float Long, const BarSet& bars);

// Simple average of Prices, slots Period..LastBar; the running sum starts at slot 1.
void CalcSma(float Period, Series& Out, const Series& Prices, const BarSet& bars);

// Percent deviation of Prices from Avg, from the first slot with a stored close + Period - 1 up
// to LastBar. A slot whose average is 0 is skipped.
void CalcSmaDeviation(float Period, const Series& Prices, const Series& Avg, Series& Out,
                      const BarSet& bars);

// Volume of the rising bars minus that of the others over Period bars, in percent of their
// total, slots Start..LastBar.
void CalcVolumeBalance(float Start, Series& Out, float Period, const SlotArray<double>& Volumes,
                       const BarSet& bars);

}  // namespace quelbo
