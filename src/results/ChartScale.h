#pragma once
// The scale of a candlestick chart (drawn by results/ui/CandleChartDrawing.h): which slots it shows,
// the price range of its scale and the spacing of its price lines.

#include <cstdint>
#include <vector>

#include "data/BarSet.h"

namespace quelbo {

// Slots drawn on a chart: at most this many, each BarWidth wide on a 0..1000 x axis.
inline constexpr int kChartBars = 186;
inline constexpr float kBarWidth = 5;
inline constexpr float kChartWidth = 1000;

// LastBar - 185, but not below 1.
int16_t ChartStartBar(float lastBar);

struct ChartRange {
  float top = 0;     // 1.05 x the highest high
  float bottom = 0;  // 0.95 x the lowest nonzero low (0 when every low is 0)
  // No price to show (a stock without bars for the period): nothing to scale the chart by.
  bool empty() const { return !(top > bottom); }
};

// Over slots first..last of the raw highs and lows; lows of 0 (slots without data) never lower the
// bottom. An empty slot range gives an empty range.
ChartRange FindChartRange(const BarSet& bars, int first, int last);

// A fifth of the range rounded to whole hundreds (halves up), cut to its leading digit; 20 when
// that leaves nothing.
float GridStep(float top, float bottom);
// The bottom cut to its leading digit (whole ten-thousands, thousands or hundreds), 0 below 100.
float GridStart(float bottom);

// Prices that get a line and a label: GridStart, GridStart + GridStep, ... up to the top, keeping
// those from the bottom to one below the top. None for an empty range, and none for a range
// that is not finite or would take more than kMaxPriceLineSteps steps from GridStart to the top.
inline constexpr double kMaxPriceLineSteps = 10000;
std::vector<float> PriceLineValues(const ChartRange& range);

}  // namespace quelbo
