#pragma once
// Bar sets for the indicator tests, built in memory the way loading and split adjustment leave
// them: prices from the first bar on, volume 1 in empty slots up to the last bar.

#include <cstdint>
#include <vector>

#include "data/BarSet.h"

namespace quelbo::testing {

struct TestBar {
  float open, high, low, close;
  double volume = 1000;
};

// `bars` placed at slots first.., FirstBar = first, LastBar = the last of them.
inline BarSet MakeBars(const std::vector<TestBar>& bars, int first = 1) {
  BarSet b;
  const int last = first + static_cast<int>(bars.size()) - 1;
  for (int i = 1; i <= last; ++i) b.Volume[i] = 1;
  for (size_t n = 0; n < bars.size(); ++n) {
    const int i = first + static_cast<int>(n);
    const TestBar& t = bars[n];
    b.RawOpen[i] = b.Open[i] = t.open;
    b.RawHigh[i] = b.High[i] = t.high;
    b.RawLow[i] = b.Low[i] = t.low;
    b.RawClose[i] = b.Close[i] = t.close;
    b.Volume[i] = t.volume;
  }
  b.FirstBar = bars.empty() ? 301.0f : static_cast<float>(first);
  b.LastBar = static_cast<float>(last);
  return b;
}

// Flat bars (open = high = low = close) with the given closes.
inline BarSet MakeCloses(const std::vector<float>& closes, int first = 1, double volume = 1000) {
  std::vector<TestBar> bars;
  for (float c : closes) bars.push_back({c, c, c, c, volume});
  return MakeBars(bars, first);
}

// A plausible weekly stock: a random walk in price ticks with wicks and varying volume, from an
// integer generator so that the same bars come out everywhere.
inline BarSet RandomWalkBars(uint32_t seed, int first = 1, int last = 300, float tick = 1) {
  uint32_t x = seed;
  auto next = [&x](int range) {
    x = x * 1103515245u + 12345u;
    return static_cast<int>((x >> 16) % static_cast<uint32_t>(range));
  };
  auto price = [tick](int ticks) { return static_cast<float>(ticks) * tick; };
  std::vector<TestBar> bars;
  int close = 1000;
  for (int i = first; i <= last; ++i) {
    const int open = close + next(21) - 10;
    close = open + next(81) - 40;
    if (close < 50) close = 50;
    const int high = (open > close ? open : close) + next(15);
    const int low = (open < close ? open : close) - next(15);
    const double volume = 1000.0 * (100 + next(900)) + 0.5 * next(2);
    bars.push_back({price(open), price(high), price(low), price(close), volume});
  }
  return MakeBars(bars, first);
}

// A series whose every slot holds `v`, to see which slots a routine writes.
inline Series Filled(float v) {
  Series s;
  s.fill(v);
  return s;
}

}  // namespace quelbo::testing
