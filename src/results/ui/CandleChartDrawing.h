#pragma once
// Drawing the candlestick chart of a stock or of the index into a picture box (the windows are
// CandleChartWindow's kinds, the scale is results/ChartScale.h): price lines with labels on the
// right, a dotted date grid, up to 186 bars ending at the last bar, and on weekly bars a yellow
// marker on the search week.

#include <cstdint>
#include <vector>

#include "data/BarSet.h"
#include "results/ChartScale.h"

namespace quelbo {

namespace platform {
class PictureBox;
}

// What a drawing used; an empty range means nothing was drawn.
struct CandleChartLayout {
  int16_t startBar = 1;
  ChartRange range;
  float gridStep = 0, gridStart = 0;
  std::vector<float> priceLines;
};

// Draws from the raw prices of `bars` (the caller has put the adjusted ones there), its calendar
// (RawDate) and its PeriodKind. `resultBar` is the weekly slot to mark, -1 for none. The picture is
// not cleared first; a stock without prices in its shown slots leaves it untouched.
CandleChartLayout DrawCandleChart(platform::PictureBox& picture, const BarSet& bars, int16_t resultBar);

// Date marks of a chart whose slots are 5 units wide, lines through the middle of a slot: on every
// new month for daily bars and on months 3, 6, 9 and 12 for weekly bars (grey, the month number
// hanging from `top`), on every new year (magenta, the two-digit year standing on `bottom`).
// `dates` are yymmdd; the marks stop at the first empty entry.
void DrawCandleDateAxis(int16_t kind, platform::PictureBox& picture, const Series& dates, float top, float bottom,
                        int16_t first, int16_t last);

}  // namespace quelbo
