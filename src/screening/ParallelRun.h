#pragma once
// The stocks of a screening run tested side by side on every core, then taken in list order.

#include <vector>

#include "screening/RunScreening.h"

namespace quelbo {

// Tests `codes` with `condition` (that of `kind`, or a stand-in) as the run in list order would, filling `result`
// (codesRead, stocks) and reporting to `progress` in list order from the calling thread. Stocks
// whose outcome depends on what the stock before them left behind (a bar file without bars keeps
// the previous LastBar; search 1's carried arrays where the stock does not write them itself)
// are tested again in turn. Leaves state.Bars, CurrentCode and the carried arrays as that run
// does. `threads` 0 means one per core.
void TestCodesInParallel(SharedState& state, ScreeningKind kind, ConditionFn condition, const std::vector<float>& codes,
                         ScreeningResult& result, ScreeningProgress* progress, int threads);

}  // namespace quelbo
