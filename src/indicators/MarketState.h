#pragma once
// The index average's state, loaded in one place for the main window and the command line alike.

namespace quelbo {

struct SharedState;

// Reads "driver", loads the weekly calendar and the index average's weekly bars (split-adjusted)
// into state.Bars, and fills MarketOsc and MarketOsc2 (the composite gauge up to LastBar) and
// MarketBandAvg (the smoothed band deviation). The market arrays are written over, not cleared,
// as every redraw does. Throws DataError naming the file when "driver" or the calendar is missing,
// or when the index average has no weekly bar (its file missing or empty): a judgment or a
// screening from zeros would look like a real one.
void LoadMarketState(SharedState& state);

}  // namespace quelbo
