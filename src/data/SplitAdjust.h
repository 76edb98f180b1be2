#pragma once
#include "data/BarSet.h"

namespace quelbo {

// Open..Close from RawOpen..RawClose, every bar before a split scaled by 1 / (1 + ratio / 100).
// Always starts again from the stored prices, so calling it twice changes nothing.
void AdjustSplits(BarSet& bars);

}  // namespace quelbo
