#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fixture/EngineBars.h"
#include "indicators/ArithmeticFault.h"
#include "indicators/PriceComponents.h"

namespace quelbo {
namespace {

using testing::Filled;
using testing::MakeBars;
using testing::MakeCloses;

constexpr float kUntouched = -7;

std::vector<float> Ramp(float from, float step, int count) {
  std::vector<float> v;
  for (int i = 0; i < count; ++i) v.push_back(from + step * static_cast<float>(i));
  return v;
}

// ---- relative strength ----

struct RsiCase {
  const char* name;
  std::vector<float> closes;  // slots 1..15; the value lands in slot 15
  float expected;
};

TEST(CalcRsi, WindowOfFourteenChanges) {
  const std::vector<RsiCase> cases = {
      {"no change gives 100", std::vector<float>(15, 500), 100},
      {"rises only", Ramp(100, 1, 15), 100},
      // Up is 0, so the average rise becomes 0.000001 and the value is just above 0.
      {"falls only", Ramp(114, -1, 15), 100.0f / 1000001.0f},
      {"equal rises and falls give 50", {10, 11, 10, 11, 10, 11, 10, 11, 10, 11, 10, 11, 10, 11, 10}, 50},
      // Float steps: 3/14 and 1/14 as floats, their ratio 0.33333331, 100/1.3333333 = 75.
      {"three up, one down", {10, 11, 12, 13, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12}, 75.0f},
  };
  for (const RsiCase& c : cases) {
    const BarSet bars = MakeCloses(c.closes);
    Series out = Filled(kUntouched);
    CalcRsi(15, 14, out, bars.Close, bars);
    EXPECT_EQ(out[15], c.expected) << c.name;
    EXPECT_EQ(out[14], kUntouched) << c.name;
    EXPECT_EQ(out[16], kUntouched) << c.name;
  }
}

TEST(CalcRsi, StartsFourteenBarsAfterTheFirstBar) {
  const BarSet bars = MakeCloses(Ramp(100, 1, 30), 40);  // slots 40..69
  Series out = Filled(kUntouched);
  CalcRsi(15, 14, out, bars.Close, bars);
  EXPECT_EQ(out[53], kUntouched);
  for (int i = 54; i <= 69; ++i) EXPECT_EQ(out[i], 100) << i;
  EXPECT_EQ(out[70], kUntouched);
}

// ---- psychological line ----

TEST(CalcPsyLine, UnchangedAfterARiseCountsOnce) {
  struct Case {
    const char* name;
    std::vector<float> closes;  // slots 1..n; Period n - 1, one value at slot n
    float expected;
  };
  const std::vector<Case> cases = {
      {"rise then two unchanged", {100, 101, 101, 101}, 200.0f / 3.0f},
      {"unchanged at the window start never counts", {101, 101, 102, 103}, 200.0f / 3.0f},
      {"fall resets the rise", {100, 101, 100, 100}, 100.0f / 3.0f},
      {"unchanged after rise, rise, unchanged", {100, 101, 101, 102, 102}, 100.0f},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.closes.size());
    const BarSet bars = MakeCloses(c.closes);
    Series out = Filled(kUntouched);
    CalcPsyLine(1, out, static_cast<float>(n - 1), bars.LastBar, bars.Close);
    // Stored from a double quotient: Count / Period * 100.
    EXPECT_EQ(out[n], c.expected) << c.name;
    EXPECT_EQ(out[n - 1], kUntouched) << c.name;
  }
}

TEST(CalcPsyLine, TwelveChangesFromSlotFourteen) {
  std::vector<float> closes(13, 50);  // slots 1..13 unchanged
  for (float c : Ramp(51, 1, 12)) closes.push_back(c);  // slots 14..25 rise
  const BarSet bars = MakeCloses(closes);
  Series out = Filled(kUntouched);
  CalcPsyLine(2, out, 12, bars.LastBar, bars.Close);
  EXPECT_EQ(out[13], kUntouched);
  EXPECT_EQ(out[14], 8.333333f);  // one rise; a float quotient would give 8.333334
  EXPECT_EQ(out[15], 16.666666f);
  EXPECT_EQ(out[16], 25);
  EXPECT_EQ(out[25], 100);
  EXPECT_EQ(out[26], kUntouched);
  // Twelve unchanged closes give 0.
  Series flat = Filled(kUntouched);
  CalcPsyLine(1, flat, 12, 13, bars.Close);
  EXPECT_EQ(flat[13], 0);
}

TEST(CalcPsyLine, WindowsReachBeforeTheFirstBar) {
  const BarSet bars = MakeCloses(std::vector<float>(20, 10), 5);  // slots 5..24
  Series out = Filled(kUntouched);
  CalcPsyLine(2, out, 12, bars.LastBar, bars.Close);
  // The step from the empty slot 4 to the first price is a rise, the next unchanged close counts
  // after it, and flat windows before it count nothing.
  EXPECT_EQ(out[14], 16.666666f);
  EXPECT_EQ(out[16], 16.666666f);
  EXPECT_EQ(out[17], 0);
  EXPECT_EQ(out[24], 0);
}

// ---- rank correlation ----

TEST(QuickSortDesc, EqualValuesTakeTheOrderOfTheEvenPivot) {
  Series values{};
  SlotArray<int> positions{};
  for (int j = 1; j <= 9; ++j) {
    values[j] = 5;
    positions[j] = j;
  }
  QuickSortDesc(9, values, positions);
  const std::vector<int> expected = {7, 6, 9, 8, 5, 2, 1, 4, 3};
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(positions[k], expected[k - 1]) << k;
}

TEST(QuickSortDesc, SortsAnyInputDescendingAndKeepsPositionsAlong) {
  testing::Lcg rng{7};
  for (int round = 0; round < 200; ++round) {
    const int count = 1 + round % 40;
    Series values{};
    SlotArray<int> positions{};
    for (int j = 1; j <= count; ++j) {
      values[j] = static_cast<float>(rng(7));  // many ties
      positions[j] = j;
    }
    const Series original = values;
    QuickSortDesc(static_cast<float>(count), values, positions);
    std::vector<int> seen;
    for (int k = 1; k <= count; ++k) {
      if (k > 1) {
        EXPECT_GE(values[k - 1], values[k]);
      }
      EXPECT_EQ(values[k], original[positions[k]]);
      seen.push_back(positions[k]);
    }
    std::sort(seen.begin(), seen.end());
    for (int k = 1; k <= count; ++k) ASSERT_EQ(seen[k - 1], k);
  }
}

TEST(CalcRci, NineBarCases) {
  struct Case {
    const char* name;
    std::vector<float> closes;  // oldest first, slots 1..9
    float expected;
  };
  const std::vector<Case> cases = {
      {"steady rise", Ramp(1, 1, 9), 100},
      {"steady fall", Ramp(9, -1, 9), -100},
      {"nine equal closes, D = 208", std::vector<float>(9, 3), 73.333336f},
      {"eight equal, then higher", {3, 3, 3, 3, 3, 3, 3, 3, 4}, 80},
      {"1..8 then 8 again", {1, 2, 3, 4, 5, 6, 7, 8, 8}, 98.333336f},
      {"higher, then eight equal", {4, 3, 3, 3, 3, 3, 3, 3, 3}, 13.333333f},
      // D = 172 with the half-to-even pivot; rounding halves up would give D = 160, i.e. 33.33.
      {"ties decided by the pivot", {2, 1, 2, 1, 3, 3, 2, 1, 3}, 43.333332f},
  };
  for (const Case& c : cases) {
    const BarSet bars = MakeCloses(c.closes);
    Series out = Filled(kUntouched);
    CalcRci(9, out, 9, bars.Close, bars);
    EXPECT_EQ(out[9], c.expected) << c.name;
    EXPECT_EQ(out[8], kUntouched) << c.name;
  }
}

TEST(CalcRci, StartsAtTheAbsoluteSlotWithZerosBeforeTheFirstBar) {
  const BarSet bars = MakeCloses(Ramp(10, 1, 10), 6);  // slots 6..15
  Series out = Filled(kUntouched);
  CalcRci(9, out, 9, bars.Close, bars);
  EXPECT_EQ(out[8], kUntouched);
  // Slot 9: four zeros (slots 1..4 oldest, then 5 empty too) and four rising prices.
  EXPECT_NE(out[9], kUntouched);
  for (int i = 14; i <= 15; ++i) EXPECT_EQ(out[i], 100) << i;
  EXPECT_EQ(out[16], kUntouched);
}

TEST(CalcRci, PeriodOneDividesByZero) {
  const BarSet bars = MakeCloses({1, 2, 3});
  Series out = Filled(kUntouched);
  EXPECT_THROW(CalcRci(1, out, 1, bars.Close, bars), ArithmeticFault);
  EXPECT_EQ(out[1], kUntouched);
}

// ---- range position ----

TEST(CalcRangePos, PositionInThePrecedingRange) {
  struct Case {
    const char* name;
    float close;     // of slot 30
    float expected;  // or kUntouched
    bool flat;       // highs and lows of slots 1..29 all equal
  };
  const std::vector<Case> cases = {
      {"close at the high", 120, 0, false},
      {"close at the low", 90, 100, false},
      {"close above the high", 126, -20, false},
      {"close below the low", 84, 120, false},
      // (120 - 110) / 30 * 100 in double: 33.333332; float steps would give 33.333336.
      {"a third down", 110, 33.333332f, false},
      {"flat range leaves the slot", 100, kUntouched, true},
  };
  for (const Case& c : cases) {
    std::vector<testing::TestBar> bars;
    for (int i = 1; i <= 29; ++i) {
      if (c.flat)
        bars.push_back({100, 100, 100, 100});
      else
        bars.push_back({100, i == 7 ? 120.0f : 105.0f, i == 20 ? 90.0f : 95.0f, 100});
    }
    // The bar's own high and low are not part of the range.
    bars.push_back({c.close, 500, 1, c.close});
    const BarSet b = MakeBars(bars);
    Series out = Filled(kUntouched);
    CalcRangePos(30, out, b.High, b.Low, b.Close, b);
    EXPECT_EQ(out[30], c.expected) << c.name;
    EXPECT_EQ(out[29], kUntouched) << c.name;
  }
}

TEST(CalcRangePos, ZeroPricesBeforeTheFirstBarWidenTheRange) {
  const BarSet b = MakeCloses(std::vector<float>(40, 50), 11);  // slots 11..50
  Series out = Filled(kUntouched);
  CalcRangePos(30, out, b.High, b.Low, b.Close, b);
  EXPECT_EQ(out[29], kUntouched);
  EXPECT_EQ(out[30], 0);           // low 0 from the empty slots, close at the high
  EXPECT_EQ(out[39], 0);           // slots 10..38: slot 10 is still empty
  EXPECT_EQ(out[40], kUntouched);  // slots 11..39 all at 50: a flat range
}

}  // namespace
}  // namespace quelbo
