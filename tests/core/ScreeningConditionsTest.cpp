#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "data/DataStore.h"
#include "data/SharedState.h"
#include "data/SplitAdjust.h"
#include "fixture/FixtureDb.h"
#include "indicators/BandChain.h"
#include "indicators/CompositeOsc.h"
#include "screening/Conditions.h"

namespace quelbo {
namespace {

using testing::Bar;
using testing::FixtureDb;
using testing::Climb;
using testing::Flat;

constexpr int S = 200;

// --- Gauge tests on given series ---

struct Gauge3 {
  float s2, s1, s0;  // Osc(S-2), Osc(S-1), Osc(S)
  bool search1, search2, highZone;
};

TEST(ConditionGauges, ThresholdsOnBothSides) {
  const float below93 = std::nextafter(93.0f, 0.0f);
  const Gauge3 cases[] = {
      // search 1 looks at S-2 and S-1 only, either at 93 or above
      {93, 80, 0, true, false, false},
      {80, 93, 0, true, false, false},
      {92.9f, 92.9f, 100, false, false, true},
      {below93, below93, 93, false, false, true},
      {100, 100, 100, true, false, true},
      // search 2: peak at S-1 (S-2 may equal it), S eased but at 90 or above
      {95, 95, 91, true, true, false},  // S-2 == S-1 allowed
      {94, 95, 91, true, true, false},
      {94, 95, 90, true, true, false},
      {94, 95, 89.9f, true, false, false},
      {94, 95, 95, true, false, true},  // no drop: S-1 == S
      {96, 95, 91, true, false, false},  // S-2 above S-1
      {95, 92, 91, true, false, false},  // S-1 below 93 but S-2 is not
      // high zone: S alone
      {0, 0, 93, false, false, true},
      {0, 0, 92.99f, false, false, false},
  };
  for (const Gauge3& c : cases) {
    Series osc{};
    osc[S - 2] = c.s2;
    osc[S - 1] = c.s1;
    osc[S] = c.s0;
    osc[S - 3] = 100;  // never looked at
    osc[S + 1] = 100;
    SCOPED_TRACE(::testing::Message() << c.s2 << " " << c.s1 << " " << c.s0);
    EXPECT_EQ(ShortSearch1GaugeHolds(osc, S), c.search1);
    EXPECT_EQ(ShortSearch2GaugeHolds(osc, S), c.search2);
    EXPECT_EQ(HighZoneGaugeHolds(osc, S), c.highZone);
  }
}

TEST(ConditionGauges, BandTurnIsAStrictDrop) {
  Series band{};
  band[S - 1] = 2.5f, band[S] = 2.5f;
  EXPECT_FALSE(BandTurnedDown(band, S));
  band[S] = std::nextafter(2.5f, 0.0f);
  EXPECT_TRUE(BandTurnedDown(band, S));
  band[S] = 3;
  EXPECT_FALSE(BandTurnedDown(band, S));
}

TEST(TenWeekPeak, LatestGreatestStoredHigh) {
  struct Case {
    std::vector<float> highs;  // weeks S-9..S
    int peakBack;              // expected S - p
  };
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},
      {{10, 2, 3, 4, 5, 6, 7, 8, 9, 9}, 9},
      {{10, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},                // tie with S goes to S
      {{10, 2, 3, 4, 5, 6, 7, 8, 9, std::nextafter(10.0f, 0.0f)}, 9},
      {{5, 7, 7, 7, 1, 1, 1, 1, 1, 1}, 6},                  // ties go to the later week
      {{3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 0},
  };
  for (const Case& c : cases) {
    BarSet bars;
    bars.RawHigh[S - 10] = 1000;  // outside the ten weeks
    for (int k = 0; k < 10; ++k) bars.RawHigh[S - 9 + k] = c.highs[static_cast<size_t>(k)];
    bars.High = bars.RawHigh;
    EXPECT_EQ(TenWeekPeak(bars, S), S - c.peakBack) << c.highs[0] << " " << c.highs[9];
  }
}

TEST(TenWeekPeak, ReadsStoredHighsSoASplitMovesThePeak) {
  FixtureDb db;
  std::vector<Bar> bars(S, Flat(500));
  bars[S - 6 - 1] = Bar{500, 1000, 500, 500, 1000, 0};  // stored peak at S-6
  for (int i = S - 5; i <= S; ++i) bars[static_cast<size_t>(i - 1)] = Flat(450);
  bars[S - 5 - 1].split = 100;                          // halves every week before S-5
  bars[S - 1] = Bar{450, 600, 450, 450, 1000, 0};       // adjusted: above the old peak (500)
  db.writeBars(1301, 'w', bars);
  BarSet b;
  b.CurrentCode = 1301;
  LoadBars(db.dataRoot(), b);
  AdjustSplits(b);
  ASSERT_EQ(b.High[S - 6], 500.0f);
  EXPECT_EQ(TenWeekPeak(b, S), S - 6);
}

// --- Monthly rise test, on monthly bar files ---

struct MonthCase {
  const char* what;
  int searchMonth;
  std::vector<Bar> months;  // records 1..size
  bool rose;
};

TEST(MonthlyRiseTest, FourMonthsBeforeSearchMonth) {
  const Bar up{100, 120, 90, 110, 1, 0};
  const Bar down{110, 120, 90, 100, 1, 0};
  const Bar level{100, 120, 90, 100, 1, 0};
  const Bar empty{};
  const MonthCase cases[] = {
      {"four rises", 10, {up, up, up, up, up, up, up, up, up, up}, true},
      {"M-1 fell", 10, {up, up, up, up, up, up, up, up, down, up}, false},
      {"M-4 fell", 10, {up, up, up, up, up, down, up, up, up, up}, false},
      {"M-5 and M fell", 10, {up, up, up, up, down, up, up, up, up, down}, true},
      {"open == close", 10, {up, up, up, up, up, level, level, up, level, up}, true},
      {"empty months", 10, {up, up, up, up, up, empty, empty, up, up, up}, true},
      {"file ends before M-1", 10, {up, up, up, up, up, up, up}, true},
      {"M = 5 reads 1..4", 5, {up, up, up, up, down}, true},
      {"M = 5, month 1 fell", 5, {down, up, up, up, up}, false},
      {"M = 4: not four months before", 4, {up, up, up, up, up}, false},
      {"M = 0", 0, {up, up, up, up, up}, false},
  };
  for (const MonthCase& c : cases) {
    FixtureDb db;
    db.writeBars(1301, 'm', c.months);
    SharedState state;
    state.DataRoot = db.dataRoot();
    state.Bars.CurrentCode = 1301;
    state.SearchMonth = static_cast<int16_t>(c.searchMonth);
    EXPECT_EQ(MonthlyRiseTest(state), c.rose) << c.what;
  }
}

TEST(MonthlyRiseTest, ReadsTheMonthlyFileOfCurrentCode) {
  FixtureDb db;
  const Bar up{100, 120, 90, 110, 1, 0};
  const Bar down{110, 120, 90, 100, 1, 0};
  db.writeBars(1301, 'm', std::vector<Bar>(10, up));
  db.writeBars(1302, 'm', std::vector<Bar>(10, down));
  SharedState state;
  state.DataRoot = db.dataRoot();
  state.SearchMonth = 10;
  state.Bars.CurrentCode = 1301;
  EXPECT_TRUE(MonthlyRiseTest(state));
  state.Bars.CurrentCode = 1302;
  EXPECT_FALSE(MonthlyRiseTest(state));
}

// --- The conditions on a fixture database (the gauge computed for real) ---

class ConditionRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    state.DataRoot = db.dataRoot();
    state.SearchMonth = 20;
    state.SearchBar = S;
    state.Bars.CurrentCode = 1301;
    const Bar up{100, 120, 90, 110, 1, 0};
    db.writeBars(1301, 'm', std::vector<Bar>(30, up));
  }
  void Load(const std::vector<Bar>& weekly) {
    db.writeBars(1301, 'w', weekly);
    LoadBars(state.DataRoot, state.Bars);
    AdjustSplits(state.Bars);
  }
  Series Osc() {
    Series osc{}, smooth{};
    CalcCompositeOsc(osc, smooth, state.SearchBar, state.Bars);
    return osc;
  }
  FixtureDb db;
  SharedState state;
};

TEST_F(ConditionRoad, HighZonePassesAClimbAndNeedsTheMonths) {
  Load(Climb(S - 40, 40));
  ASSERT_GE(Osc()[S], 93);
  int16_t flag = 0;
  TestHighZone(flag, state);
  EXPECT_EQ(flag, 1);

  const Bar down{110, 120, 90, 100, 1, 0};
  std::vector<Bar> months(30, Bar{100, 120, 90, 110, 1, 0});
  months[17] = down;  // month M-3
  db.writeBars(1301, 'm', months);
  flag = 0;
  TestHighZone(flag, state);
  EXPECT_EQ(flag, 0);
  state.SearchMonth = 4;
  flag = 0;
  TestHighZone(flag, state);
  EXPECT_EQ(flag, 0);
}

TEST_F(ConditionRoad, HighZoneFailsAFlatStockAndLeavesTheFlag) {
  Load(Climb(S, 0));
  ASSERT_LT(Osc()[S], 93);
  int16_t flag = 7;  // unchanged on failure, whatever it held
  TestHighZone(flag, state);
  EXPECT_EQ(flag, 7);
  TestShortSearch2(flag, state);
  EXPECT_EQ(flag, 7);
  TestShortSearch1(flag, state);
  EXPECT_EQ(flag, 7);
}

TEST_F(ConditionRoad, Search1NeedsATurnAndAPeakBeforeTheWeek) {
  // Climb to S-1, then a week whose close falls back: the band average drops at S, the gauge
  // stood high at S-1 and the stored high of S-1 is the peak.
  std::vector<Bar> bars = Climb(S - 41, 40);
  const float top = bars.back().close;
  bars.push_back(Bar{top, top * 1.0f, top * 0.80f, top * 0.82f, bars.back().volume, 0});
  Load(bars);
  const Series osc = Osc();
  ASSERT_TRUE(osc[S - 1] >= 93 || osc[S - 2] >= 93) << osc[S - 1] << " " << osc[S - 2];

  int16_t flag = 0;
  TestShortSearch1(flag, state);
  Series vwma{}, dev{}, band{};
  CalcBandChain(vwma, dev, band, state.Bars);
  ASSERT_GT(band[S - 1], band[S]);
  EXPECT_EQ(state.StockTurnMark[S], 3.0f);
  EXPECT_EQ(state.StockBandAvg[S], band[S]);
  EXPECT_EQ(flag, 1);

  // The same week with its stored high raised to the ten-week peak: p = S, fails.
  bars.back().high = bars[S - 2].high;
  Load(bars);
  flag = 0;
  TestShortSearch1(flag, state);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(state.StockTurnMark[S], 3.0f);
}

TEST_F(ConditionRoad, Search1WritesOnlyWeekSOfTheTurnMarkAndCarriesTheArrays) {
  state.StockTurnMark[S - 1] = 42;
  state.StockBandAvg[5] = 7;  // before the stock's first computed slot: carried over
  Load(Climb(S, 0));
  int16_t flag = 0;
  TestShortSearch1(flag, state);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(state.StockTurnMark[S], 0.0f);
  EXPECT_EQ(state.StockTurnMark[S - 1], 42.0f);
  EXPECT_EQ(state.StockBandAvg[5], 7.0f);
}

TEST_F(ConditionRoad, Search2NeedsAnEasingPeakStayingAt90) {
  // Climb to S-1 (gauge 100), then week S closes lower by `fall`.
  struct Case {
    float fall;
    bool passes;
  } cases[] = {{0.0f, false}, {0.05f, true}, {0.20f, true}, {0.30f, false}};
  for (const Case& c : cases) {
    std::vector<Bar> bars = Climb(S - 41, 40);
    const float top = bars.back().close;
    if (c.fall == 0)
      bars.push_back(Climb(S - 40, 40).back());  // the climb goes on: no easing
    else
      bars.push_back(Bar{top, top, top * (1 - c.fall), top * (1 - c.fall), bars.back().volume, 0});
    Load(bars);
    const Series osc = Osc();
    int16_t flag = 0;
    TestShortSearch2(flag, state);
    EXPECT_EQ(flag, c.passes ? 1 : 0)
        << c.fall << ": " << osc[S - 2] << " " << osc[S - 1] << " " << osc[S];
  }
}

}  // namespace
}  // namespace quelbo
