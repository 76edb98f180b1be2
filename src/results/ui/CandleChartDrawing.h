#pragma once
// Drawing the candlestick chart of a stock or of the index into a picture box (the windows are
// CandleChartWindow's kinds, the scale is results/ChartScale.h): price lines with labels on the
// right, a dotted date grid, up to 186 bars ending at the last bar, and on weekly bars a yellow
// marker on the search week.

#include <QColor>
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

// The plan of a short sale over a chart: the target and stop prices in the chart's units (after
// the splits it adjusts for), and the chart's slot of the search week, its day or its month.
struct ChartPlan {
  float target = 0, stop = 0;
  int16_t slot = 0;  // 0: not on this chart
};

// Draws from the raw prices of `bars` (the caller has put the adjusted ones there), its calendar
// (RawDate) and its PeriodKind. `resultBar` is the weekly slot to mark, -1 for none. The picture is
// not cleared first; a stock without prices in its shown slots leaves it untouched.
// With `plan`, its two prices are drawn as lines over the bars, each price written at the line's
// right end, left of the price scale's labels; on daily and monthly bars a dotted line marks the
// plan's slot (weekly bars have their search week's marker).
CandleChartLayout DrawCandleChart(platform::PictureBox& picture, const BarSet& bars, int16_t resultBar,
                                  const ChartPlan* plan = nullptr);

// The colours of the plan's lines.
QColor PlanTargetColor();
QColor PlanStopColor();

// Date marks of a chart whose slots are 5 units wide, lines through the middle of a slot: on every
// new month for daily bars and on months 3, 6, 9 and 12 for weekly bars (grey, the month number
// hanging from `top`), on every new year (magenta, the two-digit year standing on `bottom`).
// `dates` are yymmdd; the marks stop at the first empty entry.
void DrawCandleDateAxis(int16_t kind, platform::PictureBox& picture, const Series& dates, float top, float bottom,
                        int16_t first, int16_t last);

}  // namespace quelbo
