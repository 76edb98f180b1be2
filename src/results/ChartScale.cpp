/*
 * Works out a candlestick chart's scale in stages. The first slot comes from the last bar, and the
 * price range from the raw highs and lows with 5% headroom at each end. The spacing and starting
 * value of the price lines follow from that range. PriceLineValues combines GridStep and GridStart
 * into the list of labelled prices.
 */
#include "results/ChartScale.h"

#include <algorithm>
#include <cmath>

namespace quelbo {

int16_t ChartStartBar(float lastBar) {
  // A last slot of 200 gives 200 - 185 = 15; any last slot of 186 or below gives 1.
  const int start = SlotOf(lastBar) - (kChartBars - 1);
  return static_cast<int16_t>(std::max(1, start));
}

ChartRange FindChartRange(const BarSet& bars, int first, int last) {
  first = std::max(first, 1);
  last = std::min(last, kSlots);
  if (first > last) return {};

  // The top is seeded from the first slot even when its high is 0. The bottom is seeded with the
  // first nonzero low, so that it stays 0 only when every low in the range is 0.
  float top = bars.RawHigh[first];
  float bottom = 0;
  for (int s = first; s <= last; ++s) {
    if (bars.RawLow[s] != 0) {
      bottom = bars.RawLow[s];
      break;
    }
  }
  for (int s = first; s <= last; ++s) {
    if (bars.RawHigh[s] > top) top = bars.RawHigh[s];
    if (bars.RawLow[s] != 0 && bars.RawLow[s] < bottom) bottom = bars.RawLow[s];
  }
  ChartRange r;
  r.top = static_cast<float>(static_cast<double>(top) * 1.05);
  r.bottom = static_cast<float>(static_cast<double>(bottom) * 0.95);
  return r;
}

float GridStep(float top, float bottom) {
  const float fifth = (top - bottom) / 5.0f / 100.0f;
  // Top 1050 and bottom 0 give a fifth of 2.1 hundreds, which rounds to 200. A range of 7000 gives
  // 1400, cut to 1000. A range of 40 gives 0, hence 20.
  double s = std::floor(static_cast<double>(fifth) + 0.5) * 100;
  if (s >= 10000) {
    s = std::floor(s / 10000) * 10000;
  } else if (s >= 1000) {
    s = std::floor(s / 1000) * 1000;
  } else if (s >= 100) {
    s = std::floor(s / 100) * 100;
  }
  if (s == 0) s = 20;
  return static_cast<float>(s);
}

float GridStart(float bottom) {
  // 2345 gives 2000, 23456 gives 20000, 99 gives 0.
  if (bottom >= 10000) return std::floor(bottom / 10000.0f) * 10000.0f;
  if (bottom >= 1000) return std::floor(bottom / 1000.0f) * 1000.0f;
  if (bottom >= 100) return std::floor(bottom / 100.0f) * 100.0f;
  return 0;
}

std::vector<float> PriceLineValues(const ChartRange& range) {
  std::vector<float> values;
  if (range.empty() || !std::isfinite(range.top) || !std::isfinite(range.bottom)) return values;
  // Counted in double: a step of 20 vanishes against a float price in the hundreds of millions.
  const double step = GridStep(range.top, range.bottom);
  const double top = range.top;
  const double start = GridStart(range.bottom);
  // A scale that would need more lines than a chart has pixels is not a price scale: none then.
  if (!(step > 0) || !std::isfinite(step) || !std::isfinite(start) ||
      (top - start) / step > kMaxPriceLineSteps)
    return values;
  for (double v = start; v <= top; v += step) {
    // Start 2000, step 1000, bottom 2100, top 12600 give 3000..12000: 2000 lies below the bottom,
    // and 13000 lies above the top.
    if (range.bottom <= v && v <= top - 1) values.push_back(static_cast<float>(v));
  }
  return values;
}

}  // namespace quelbo
