#include "results/ChartScale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quelbo {
namespace {

BarSet FlatBars(int first, int last, float high, float low) {
  BarSet b;
  for (int s = first; s <= last; ++s) {
    b.RawHigh[s] = high;
    b.RawLow[s] = low;
  }
  b.LastBar = static_cast<float>(last);
  return b;
}

TEST(ChartStartBar, ShowsAtMost186SlotsEndingAtTheLastBar) {
  const struct {
    float lastBar;
    int start;
  } cases[] = {{300, 115}, {186, 1}, {187, 2}, {183, 1}, {120, 1}, {0, 1}};
  for (const auto& c : cases) EXPECT_EQ(ChartStartBar(c.lastBar), c.start) << "LastBar " << c.lastBar;
}

TEST(FindChartRange, AddsFivePercentAboveAndBelow) {
  BarSet b = FlatBars(115, 300, 1200, 1100);
  b.RawHigh[150] = 1500;
  b.RawLow[280] = 1000;
  const ChartRange r = FindChartRange(b, 115, 300);
  EXPECT_EQ(r.top, 1575.0f);
  EXPECT_EQ(r.bottom, 950.0f);
  EXPECT_FALSE(r.empty());
}

TEST(FindChartRange, SlotsWithoutDataNeverLowerTheBottom) {
  // The first shown slots are empty, one in the middle too.
  BarSet b = FlatBars(40, 120, 300, 200);
  b.RawLow[60] = 0;
  b.RawHigh[60] = 0;
  const ChartRange r = FindChartRange(b, 1, 120);
  EXPECT_EQ(r.top, 315.0f);
  EXPECT_EQ(r.bottom, 190.0f);
}

TEST(FindChartRange, NoPricesGiveAnEmptyRange) {
  BarSet none;
  EXPECT_TRUE(FindChartRange(none, 1, 300).empty());
  EXPECT_TRUE(FindChartRange(none, 1, 0).empty());  // LastBar 0: no slot at all
  const BarSet b = FlatBars(1, 10, 100, 90);
  EXPECT_TRUE(FindChartRange(b, 11, 10).empty());
}

TEST(GridStep, AFifthOfTheRangeCutToItsLeadingDigit) {
  const struct {
    float range;
    float step;
  } cases[] = {
      {625, 100},   // 125 rounds to 100
      {249, 20},    // rounds to 0: the fallback
      {250, 100},   // a half rounds up
      {2400, 500},  //
      {7400, 1000}, // 1500 cut to its leading digit
      {60000, 10000},
      {130000, 20000},
  };
  for (const auto& c : cases) EXPECT_EQ(GridStep(1000 + c.range, 1000), c.step) << "range " << c.range;
  EXPECT_EQ(GridStep(1575, 950), 100.0f);
}

TEST(GridStart, TheBottomCutToItsLeadingDigit) {
  const struct {
    float bottom;
    float start;
  } cases[] = {{950, 900}, {95, 0}, {100, 100}, {1234, 1000}, {9999, 9000}, {12345, 10000}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(GridStart(c.bottom), c.start) << "bottom " << c.bottom;
}

TEST(PriceLineValues, FromTheBottomToOneBelowTheTop) {
  // 900 lies below the bottom; 1600 above the top.
  EXPECT_EQ(PriceLineValues({1575, 950}), (std::vector<float>{1000, 1100, 1200, 1300, 1400, 1500}));
  // Within 1 of the top: no line.
  EXPECT_EQ(PriceLineValues({1500.5f, 950}), (std::vector<float>{1000, 1100, 1200, 1300, 1400}));
  EXPECT_TRUE(PriceLineValues({0, 0}).empty());
  // A narrow range high up: steps of 20 that a float could not count.
  const auto far = PriceLineValues({300000096.0f, 300000000.0f});
  ASSERT_FALSE(far.empty());
  EXPECT_LE(far.size(), 6u);
}

TEST(PriceLineValues, ScalesThatAreNotPriceScalesGetNoLines) {
  // A high near the float limit makes the top infinite; NaN compares false everywhere.
  for (float high : {3.3e38f, INFINITY, NAN}) {
    const BarSet b = FlatBars(1, 10, high, 100);
    EXPECT_TRUE(PriceLineValues(FindChartRange(b, 1, 10)).empty()) << high;
  }
  EXPECT_TRUE(PriceLineValues(ChartRange{INFINITY, -INFINITY}).empty());
  // A huge but finite scale still gets its few lines.
  EXPECT_FALSE(PriceLineValues(FindChartRange(FlatBars(1, 10, 3.0e38f, 1), 1, 10)).empty());
}

}  // namespace
}  // namespace quelbo
