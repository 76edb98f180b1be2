/*
 * Tests the band chain: a volume-weighted average, the deviation of a high or low from it, and a
 * smoothing of that deviation. Synthetic bars are built, each stage is run into zeroed arrays, and
 * the first and last nonzero slots are read back. The tests check where each stage starts, what
 * stays in reused arrays, the arithmetic of each stage, and how a zero-volume window faults.
 */
#include <gtest/gtest.h>

#include "indicators/ArithmeticFault.h"
#include "indicators/BandChain.h"

namespace quelbo {
namespace {

// Prices chosen so that float sums stay exact.
BarSet Bars(int first, int last) {
  BarSet b;
  for (int i = first; i <= last; ++i) {
    // Closes run 100..106, highs and lows sit 4 away, and volumes run 1..3, so every sum of
    // products is a small integer that a float holds exactly.
    b.Close[i] = static_cast<float>(100 + (i % 7));
    b.High[i] = b.Close[i] + 4;
    b.Low[i] = b.Close[i] - 4;
    b.Volume[i] = 1 + (i % 3);
  }
  // A slot in 1..last whose volume is 0, such as one below first, gets 1 here, so no window over
  // these bars sums to zero volume.
  for (int i = 1; i <= last; ++i)
    if (b.Volume[i] == 0) b.Volume[i] = 1;
  b.FirstBar = static_cast<float>(first);
  b.LastBar = static_cast<float>(last);
  return b;
}

// Treats any zero as unwritten, so these helpers rely on the arrays starting at zero; both return
// 0 when no slot in 1..300 is nonzero.
int FirstWritten(const Series& s) {
  for (int i = 1; i <= 300; ++i)
    if (s[i] != 0) return i;
  return 0;
}
int LastWritten(const Series& s) {
  for (int i = 300; i >= 1; --i)
    if (s[i] != 0) return i;
  return 0;
}

TEST(BandChain, StartSlots) {
  struct Case { int first, last; int vwmaFrom, vwmaTo, devFrom, smoothFrom, smoothTo; };
  // Each stage starts 12 slots after the first bar, where its first 13-bar window is full: 1 + 12
  // = 13 and 40 + 12 = 52.
  const Case cases[] = {
      {1, 300, 13, 300, 13, 13, 300},
      {40, 300, 52, 300, 52, 52, 300},
      {40, 52, 52, 52, 52, 52, 52},  // first full window ends on the last bar
  };
  for (const Case& c : cases) {
    BarSet b = Bars(c.first, c.last);
    Series vwma{}, dev{}, smooth{};
    CalcBandChain(vwma, dev, smooth, b);
    EXPECT_EQ(FirstWritten(vwma), c.vwmaFrom) << c.first << ".." << c.last;
    EXPECT_EQ(LastWritten(vwma), c.vwmaTo);
    EXPECT_EQ(FirstWritten(dev), c.devFrom);
    EXPECT_EQ(FirstWritten(smooth), c.smoothFrom);
    EXPECT_EQ(LastWritten(smooth), c.smoothTo);
  }
}

TEST(BandChain, WindowLongerThanHistoryWritesOnlyTheSeed) {
  // Bars 40..50 are only 11, too few for one 13-bar window.
  BarSet b = Bars(40, 50);
  Series vwma{}, dev{}, smooth{};
  smooth.fill(-1);
  CalcBandChain(vwma, dev, smooth, b);
  EXPECT_EQ(FirstWritten(vwma), 0);
  EXPECT_EQ(FirstWritten(dev), 0);
  EXPECT_EQ(smooth[52], 0);  // seeded from the unwritten deviation
  EXPECT_EQ(smooth[51], -1);
  EXPECT_EQ(smooth[53], -1);
}

TEST(BandChain, ReusedArraysCarryTheEarlierSecurity) {
  BarSet earlier = Bars(1, 300);
  Series vwma{}, dev{}, smooth{};
  CalcBandChain(vwma, dev, smooth, earlier);
  const float leftover = vwma[20];
  BarSet later = Bars(40, 300);
  CalcBandChain(vwma, dev, smooth, later);
  // Slots 13..51 still hold the earlier averages, and the deviation is computed from them.
  EXPECT_EQ(vwma[20], leftover);
  EXPECT_NE(dev[20], 0);
  // The deviation takes the high when the close is above the average and the low otherwise.
  const float price = leftover < later.Close[20] ? later.High[20] : later.Low[20];
  EXPECT_EQ(dev[20], (price - leftover) / leftover * 100.0f);
}

TEST(CalcVwma, WeightsByVolumeAndRolls) {
  BarSet b = Bars(1, 20);
  Series out{};
  CalcVwma(3, out, b);
  for (int s = 3; s <= 20; ++s) {
    double pv = 0, v = 0;
    for (int i = s - 2; i <= s; ++i) {
      pv += b.Close[i] * b.Volume[i];
      v += b.Volume[i];
    }
    EXPECT_EQ(out[s], static_cast<float>(static_cast<float>(pv) / static_cast<float>(v))) << s;
  }
}

TEST(CalcBandDeviation, HighAboveLowOtherwise) {
  BarSet b;
  b.LastBar = 3;
  b.FirstBar = 1;
  Series avg{};
  avg[1] = 100;  // close above the average: the high
  avg[2] = 110;  // close equal to the average: the low
  avg[3] = 0;    // skipped
  b.Close[1] = 105, b.High[1] = 110, b.Low[1] = 90;
  b.Close[2] = 110, b.High[2] = 120, b.Low[2] = 99;
  Series out{};
  out[3] = 42;
  CalcBandDeviation(1, avg, out, b);
  EXPECT_EQ(out[1], 10);
  EXPECT_EQ(out[2], (99.0f - 110.0f) / 110.0f * 100.0f);
  EXPECT_EQ(out[3], 42);
}

TEST(SmoothSeries, ConstantAndStep) {
  BarSet b;
  b.FirstBar = 1;
  b.LastBar = 60;
  Series constant{}, step{};
  for (int i = 1; i <= 300; ++i) constant[i] = 7.25f;
  for (int i = 14; i <= 300; ++i) step[i] = 13;
  Series a{}, c{};
  SmoothSeries(13, constant, a, 2, 12, b);
  SmoothSeries(13, step, c, 2, 12, b);
  for (int i = 13; i <= 60; ++i) EXPECT_EQ(a[i], 7.25f);
  EXPECT_EQ(a[61], 0);
  EXPECT_EQ(c[13], 0);
  EXPECT_EQ(c[14], 2);
  // The values fit a factor of 2/13 from the seed of 0: 13 × 2/13 = 2, then 2 + (13 − 2) × 2/13 =
  // 3.6923077.
  EXPECT_FLOAT_EQ(c[15], 3.6923077f);
  EXPECT_NEAR(c[60], 13, 0.01);
}

TEST(SmoothSeries, SeedSlotAbove300WritesNothing) {
  BarSet b;
  b.FirstBar = 290;
  b.LastBar = 300;
  Series in{}, out{};
  in.fill(5);
  out.fill(-1);
  // The seed slot would be 290 + 12 = 302, past the 300 slots.
  SmoothSeries(13, in, out, 2, 12, b);
  for (int i = 1; i <= 300; ++i) EXPECT_EQ(out[i], -1);
}

TEST(CalcVwma, ZeroVolumeWindowFaultsAndKeepsEarlierSlots) {
  BarSet b = Bars(1, 10);
  // The first 2-bar window ends at slot 2, so the throw comes before slot 2 or slot 5 is written.
  b.Volume[1] = 1, b.Volume[2] = -1;  // the first window sums to zero
  Series out{};
  out[5] = 9;
  EXPECT_THROW(CalcVwma(2, out, b), ArithmeticFault);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[5], 9);
  // Run as a step, the fault ends only this routine.
  EXPECT_FALSE(RunStep([&] { CalcVwma(2, out, b); }));
}

}  // namespace
}  // namespace quelbo
