/*
 * These tests check AdjustSplits, which fills the adjusted Open, High, Low and Close of a BarSet
 * from its raw prices and its per-slot SplitRatio. Every bar before a split slot is scaled, and
 * splits after LastBar are ignored. Each case starts from identical bars, sets some ratios,
 * adjusts, and compares the four prices at chosen slots bit for bit with precomputed arrays. Raw
 * prices and volume are left as they were. Because the adjusted prices are rebuilt from the raw
 * ones, a second run changes nothing.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "data/SplitAdjust.h"

namespace quelbo {
namespace {

// Slots 1..300 all hold the same bar: open at price, high +10, low -10, close +1. LastBar comes
// from the case, so a split can be placed past it.
BarSet Bars(float price, int lastBar) {
  BarSet b;
  for (int i = 1; i <= 300; ++i) {
    b.RawOpen[i] = price;
    b.RawHigh[i] = price + 10;
    b.RawLow[i] = price - 10;
    b.RawClose[i] = price + 1;
    b.Volume[i] = 123;
  }
  b.LastBar = static_cast<float>(lastBar);
  b.FirstBar = 1;
  return b;
}

// Open, high, low and close of a bar, as the fixture writes them and as each run of splits leaves
// them: each factor taken in double, latest split first, every product stored back as a float.
using Prices = std::array<float, 4>;
constexpr Prices kAsWritten = {1000, 1010, 990, 1001};
constexpr Prices kHalved = {500, 505, 495, 500.5f};
// 1000/1.1 and 1010/1.1 do not fit a float exactly and are stored rounded.
constexpr Prices kTenthAdded = {909.0909f, 918.1818f, 900, 910};  // 1000/1.1 and 1010/1.1 are rounded
// These values halve the rounded kTenthAdded floats rather than dividing 1000 by 2.2. That is why
// the order, latest split first, shows in the bits.
constexpr Prices kBoth = {454.54544f, 459.0909f, 450, 455};        // the rounded 909.0909f halved
constexpr Prices kDoubled = {2000, 2020, 1980, 2002};

TEST(AdjustSplits, ScalesEveryBarBeforeEachSplit) {
  struct Split { int slot; int16_t ratio; };
  struct Case {
    const char* name;
    std::vector<Split> splits;
    int lastBar;
    std::vector<std::pair<int, Prices>> expect;
  };
  // The expectations fit a factor of 1 + ratio/100: ratio 100 divides by 2, 10 by 1.1, and -50 by
  // 0.5, which doubles. Ratios of -100 and -150 give factors of 0 and -0.5 and are skipped.
  const Case cases[] = {
      {"none", {}, 300, {{1, kAsWritten}, {300, kAsWritten}}},
      {"halving at 200", {{200, 100}}, 300, {{1, kHalved}, {199, kHalved}, {200, kAsWritten}, {300, kAsWritten}}},
      {"two splits", {{100, 100}, {200, 10}}, 300,
       {{1, kBoth}, {99, kBoth}, {100, kTenthAdded}, {199, kTenthAdded}, {200, kAsWritten}}},
      {"reverse split", {{150, -50}}, 300, {{149, kDoubled}, {150, kAsWritten}}},
      {"non-positive factors skipped", {{100, -100}, {120, -150}}, 300, {{1, kAsWritten}, {119, kAsWritten}}},
      {"after LastBar ignored", {{250, 100}}, 240, {{1, kAsWritten}, {249, kAsWritten}}},
      {"slot 1 scales nothing", {{1, 100}}, 300, {{1, kAsWritten}, {2, kAsWritten}}},
  };
  for (const Case& c : cases) {
    BarSet b = Bars(1000, c.lastBar);
    for (const Split& s : c.splits) b.SplitRatio[s.slot] = s.ratio;
    AdjustSplits(b);
    for (const auto& [slot, p] : c.expect) {
      const Prices got = {b.Open[slot], b.High[slot], b.Low[slot], b.Close[slot]};
      EXPECT_EQ(got, p) << c.name << " slot " << slot;
    }
    // Adjustment writes only the adjusted arrays, never the raw prices or volume.
    EXPECT_EQ(b.RawOpen[1], 1000) << c.name;
    EXPECT_EQ(b.Volume[1], 123) << c.name;
  }
}

TEST(AdjustSplits, RunTwiceChangesNothing) {
  BarSet b = Bars(1000, 300);
  b.SplitRatio[100] = 100;
  b.SplitRatio[200] = 10;
  AdjustSplits(b);
  EXPECT_EQ(b.Open[50], kBoth[0]);
  // The copy is adjusted again from its raw prices, so no split is applied twice.
  BarSet again = b;
  AdjustSplits(again);
  EXPECT_EQ(again.Open, b.Open);
  EXPECT_EQ(again.Close, b.Close);
}

}  // namespace
}  // namespace quelbo
