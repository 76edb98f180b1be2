#pragma once
// The index average's state as the main window prepares it at every drawing of its chart.

namespace quelbo {

struct SharedState;

inline constexpr float kIndexAverageCode = 1004;

// Reads "driver", loads the weekly calendar and the index average's weekly bars (split-adjusted)
// into state.Bars, and fills MarketOsc and MarketOsc2 (the composite gauge up to LastBar) and
// MarketBandAvg (the smoothed band deviation). The market arrays are written over, not cleared,
// as every redraw does. Throws DataError when "driver" or the calendar is missing.
void LoadMarketState(SharedState& state);

}  // namespace quelbo
