#pragma once
// The composite overbought gauge: nine components scored by fixed tables, averaged, smoothed and
// turned upside down, 0..100, high when overbought.

#include "data/BarSet.h"

namespace quelbo {

// Works on the security loaded last into `bars` (loaded and split-adjusted). Writes slots
// 1..EndBar of both outputs (and slot 13 of `smooth`); never throws, never changes `bars`.
void CalcCompositeOsc(Series& osc, Series& smooth, float EndBar, const BarSet& bars);

}  // namespace quelbo
