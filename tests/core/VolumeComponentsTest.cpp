#include <gtest/gtest.h>

#include <vector>

#include "fixture/EngineBars.h"
#include "indicators/ArithmeticFault.h"
#include "indicators/VolumeComponents.h"

namespace quelbo {
namespace {

using testing::Filled;
using testing::MakeBars;
using testing::MakeCloses;
using testing::TestBar;

constexpr float kUntouched = -7;

// ---- turnover gap ----

TEST(CalcTurnoverRatio, SeededAtTheShortWindowAndGapsFromTheLongOne) {
  // Turnover 10 x 1000 for twelve bars, then one bar of 14000: short mean 42500, long mean 20000.
  std::vector<TestBar> bars(12, TestBar{10, 10, 10, 10, 1000});
  bars.push_back({10, 10, 10, 10, 14000});
  bars.push_back({10, 10, 10, 10, 14000});
  const BarSet b = MakeBars(bars);
  Series out = Filled(kUntouched);
  CalcTurnoverRatio(out, 4, 13, b);
  EXPECT_EQ(out[3], kUntouched);
  for (int i = 4; i <= 12; ++i) EXPECT_EQ(out[i], 0) << i;  // seed Gap(4) = 0, zero gaps after
  EXPECT_EQ(out[13], 37.5f);  // a third of the way to the gap of 112.5
  EXPECT_EQ(out[15], kUntouched);
}

TEST(CalcTurnoverRatio, SeedMovesWithTheFirstBarButSumsStartAtSlotOne) {
  const BarSet b = MakeCloses(std::vector<float>(30, 10), 5);  // slots 5..34
  Series out = Filled(kUntouched);
  CalcTurnoverRatio(out, 4, 13, b);
  EXPECT_EQ(out[7], kUntouched);
  EXPECT_EQ(out[8], 0);  // seed at FirstBar + Short - 1, gap there still 0
  // Up to slot 16 the long window still holds empty slots (turnover 0): positive gaps. From 17
  // both windows see the same turnover, the gap is 0 and the line decays toward it.
  EXPECT_GT(out[16], 0);
  EXPECT_LT(out[17], out[16]);
  EXPECT_LT(out[34], out[17]);
}

TEST(CalcTurnoverRatio, SlotWithoutDataKeepsAZeroGap) {
  std::vector<TestBar> bars;
  for (int i = 1; i <= 30; ++i) bars.push_back({10, 10, 10, 10, i <= 20 ? 1000.0 : 5000.0});
  BarSet b = MakeBars(bars);
  Series with{};
  CalcTurnoverRatio(with, 4, 13, b);
  b.RawOpen[25] = 0;
  b.RawClose[25] = 0;
  Series without{};
  CalcTurnoverRatio(without, 4, 13, b);
  EXPECT_EQ(without[24], with[24]);
  EXPECT_EQ(without[25], (0.0f - without[24]) / 3.0f + without[24]);  // a third of the way to 0
}

// ---- gap of the short over the long weighted average ----

TEST(CalcVwmaRatio, SeededAtTheLongWindowWithItsGap) {
  std::vector<float> closes;
  for (int i = 1; i <= 14; ++i) closes.push_back(static_cast<float>(i));
  const BarSet b = MakeCloses(closes);
  Series out = Filled(kUntouched);
  CalcVwmaRatio(out, 4, 13, b);
  EXPECT_EQ(out[12], kUntouched);
  EXPECT_EQ(out[13], 64.28571f);   // (11.5 - 7) / 7 * 100 in float steps
  EXPECT_EQ(out[14], 61.607143f);  // gap 56.25, a third of the way
  EXPECT_EQ(out[15], kUntouched);
}

TEST(CalcVwmaRatio, FirstBarMovesTheSeed) {
  std::vector<float> closes(20, 5);
  const BarSet b = MakeCloses(closes, 11);  // slots 11..30
  Series out = Filled(kUntouched);
  CalcVwmaRatio(out, 4, 13, b);
  EXPECT_EQ(out[22], kUntouched);
  for (int i = 23; i <= 30; ++i) EXPECT_EQ(out[i], 0) << i;
}

// ---- simple average and its deviation ----

TEST(CalcSma, RunningSumFromSlotOne) {
  const BarSet b = MakeCloses(std::vector<float>(40, 1), 5);  // slots 5..44
  Series out = Filled(kUntouched);
  CalcSma(26, out, b.Close, b);
  EXPECT_EQ(out[25], kUntouched);
  EXPECT_EQ(out[26], 0.84615386f);  // 22 closes of 1 over 26
  EXPECT_EQ(out[30], 1);
  EXPECT_EQ(out[44], 1);
  EXPECT_EQ(out[45], kUntouched);
}

TEST(CalcSmaDeviation, PercentFromTheAverage) {
  BarSet b = MakeCloses(std::vector<float>(30, 110), 3);  // slots 3..32
  Series avg{};
  avg.fill(100);
  avg[30] = 110;
  Series out = Filled(kUntouched);
  CalcSmaDeviation(26, b.Close, avg, out, b);
  EXPECT_EQ(out[27], kUntouched);  // first slot with a stored close + 25 is 28
  EXPECT_EQ(out[28], 10);
  EXPECT_EQ(out[30], 0);
  EXPECT_EQ(out[32], 10);
  EXPECT_EQ(out[33], kUntouched);
}

TEST(CalcSmaDeviation, SkipsOnlyTheSlotWhoseAverageIsZero) {
  const BarSet b = MakeCloses(std::vector<float>(40, 110));
  Series avg{};
  avg.fill(100);
  avg[30] = 0;
  Series out = Filled(kUntouched);
  EXPECT_NO_THROW(CalcSmaDeviation(26, b.Close, avg, out, b));
  EXPECT_EQ(out[29], 10);
  EXPECT_EQ(out[30], kUntouched);
  EXPECT_EQ(out[31], 10);
  EXPECT_EQ(out[40], 10);
}

TEST(CalcSmaDeviation, NothingWithoutAStoredClose) {
  BarSet b = MakeCloses(std::vector<float>(40, 110));
  b.RawClose.fill(0);
  Series avg = Filled(100);
  Series out = Filled(kUntouched);
  CalcSmaDeviation(26, b.Close, avg, out, b);
  for (int i = 1; i <= 300; ++i) ASSERT_EQ(out[i], kUntouched) << i;
}

// ---- volume balance ----

TEST(CalcVolumeBalance, RisingAgainstOtherVolume) {
  struct Case {
    const char* name;
    std::vector<TestBar> bars;  // slots 1..6
    float expected;
  };
  const TestBar up{10, 11, 9, 11, 1000}, down{11, 11, 9, 10, 1000}, same{10, 11, 9, 10, 1000};
  const std::vector<Case> cases = {
      {"six rising bars", std::vector<TestBar>(6, up), 100},
      {"six falling bars", std::vector<TestBar>(6, down), -100},
      {"close equal to open counts as falling", std::vector<TestBar>(6, same), -100},
      {"three up, three unchanged", {up, same, up, same, up, same}, 0},
      // (1 - 2) / 3 * 100 in double: -33.333332; float steps would give -33.333336.
      {"double precision", {{10, 11, 9, 11, 0.5}, {10, 11, 9, 10, 0.5}, {10, 11, 9, 10, 0.5},
                            {10, 11, 9, 10, 0.5}, {10, 11, 9, 11, 0.5}, {10, 11, 9, 10, 0.5}},
       -33.333332f},
  };
  for (const Case& c : cases) {
    const BarSet b = MakeBars(c.bars);
    Series out = Filled(kUntouched);
    CalcVolumeBalance(6, out, 6, b.Volume, b);
    EXPECT_EQ(out[6], c.expected) << c.name;
    EXPECT_EQ(out[5], kUntouched) << c.name;
  }
}

TEST(CalcVolumeBalance, StopsAtASlotWithoutVolume) {
  std::vector<TestBar> bars(30, TestBar{10, 11, 9, 11, 1000});
  BarSet b = MakeBars(bars);
  for (int i = 10; i <= 15; ++i) b.Volume[i] = 0;
  Series out = Filled(kUntouched);
  EXPECT_THROW(CalcVolumeBalance(6, out, 6, b.Volume, b), ArithmeticFault);
  EXPECT_EQ(out[14], 100);
  for (int i = 15; i <= 30; ++i) EXPECT_EQ(out[i], kUntouched) << i;
}

}  // namespace
}  // namespace quelbo
