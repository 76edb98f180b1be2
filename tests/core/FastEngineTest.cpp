#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "fixture/EngineBars.h"
#include "indicators/BandChain.h"
#include "indicators/ChainComponents.h"
#include "indicators/CompositeOsc.h"
#include "indicators/GaugeAtWeek.h"

namespace quelbo {
namespace {

using testing::RandomWalkBars;

// The fast engine against its plain reference on random bar sets, ordinary and odd.

bool SameBits(const GaugeWeeks& a, const GaugeWeeks& b) { return std::memcmp(a.at, b.at, sizeof a.at) == 0; }
bool SameBits(const Series& a, const Series& b) { return std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0; }

using testing::Lcg;

// What a bar set can hold besides plain prices; each kind is sprinkled over a random walk.
enum class Oddity { None, Ties, Nan, NegativeZero, ZeroVolume, Overflow, Tiny, Negative, HugeVolume };

BarSet OddBars(uint32_t seed, Oddity oddity) {
  Lcg rng{seed * 2654435761u};  // scrambled: the walk below starts from `seed` itself
  const int first = rng(4) == 0 ? 1 + rng(120) : 1;
  const int last = rng(4) == 0 ? first + rng(301 - first) : 300;
  // A coarse tick makes equal closes, highs and lows common.
  BarSet b = RandomWalkBars(seed, first, last, oddity == Oddity::Ties ? 50.0f : 0.5f);
  Series* prices[] = {&b.Open, &b.High, &b.Low, &b.Close};
  const int hits = 1 + rng(4);
  for (int h = 0; h < hits; ++h) {
    const int i = first + rng(last - first + 1);
    Series& p = *prices[rng(4)];
    switch (oddity) {
      case Oddity::None:
      case Oddity::Ties: break;
      case Oddity::Nan: p[i] = std::numeric_limits<float>::quiet_NaN(); break;
      case Oddity::NegativeZero: p[i] = -0.0f; break;
      case Oddity::ZeroVolume: b.Volume[i] = 0; break;
      case Oddity::Overflow: p[i] = 3e38f; break;
      case Oddity::Tiny: p[i] = 1e-40f; break;
      case Oddity::Negative: p[i] = -p[i]; break;
      case Oddity::HugeVolume: b.Volume[i] = 1e300; break;
    }
  }
  return b;
}

const Oddity kOddities[] = {Oddity::None,       Oddity::Ties,     Oddity::Nan,
                            Oddity::NegativeZero, Oddity::ZeroVolume, Oddity::Overflow,
                            Oddity::Tiny,       Oddity::Negative, Oddity::HugeVolume};

TEST(CalcCompositeOsc, EqualsTheStepByStepRunOnEveryKindOfBars) {
  for (Oddity kind : kOddities) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      const BarSet bars = OddBars(seed * 104729u + static_cast<uint32_t>(kind), kind);
      for (float endBar : {300.0f, bars.LastBar, 120.0f, 20.0f}) {
        // Outputs that already hold something, as the main window's arrays do on a redraw.
        Series osc = testing::Filled(7), smooth = testing::Filled(8);
        Series plainOsc = osc, plainSmooth = smooth;
        CompositeParts parts, plainParts;
        CalcCompositeOsc(osc, smooth, endBar, bars, parts);
        CalcCompositeOscStepByStep(plainOsc, plainSmooth, endBar, bars, plainParts);
        const Series* fast[] = {&osc, &smooth, &parts.BandDevSmooth, &parts.TurnoverRatio, &parts.VwmaRatio,
                                &parts.Rci9, &parts.Rsi14, &parts.PsyLine12, &parts.VolumeBalance6,
                                &parts.RangePos30, &parts.SmaDev26};
        const Series* plain[] = {&plainOsc, &plainSmooth, &plainParts.BandDevSmooth, &plainParts.TurnoverRatio,
                                 &plainParts.VwmaRatio, &plainParts.Rci9, &plainParts.Rsi14,
                                 &plainParts.PsyLine12, &plainParts.VolumeBalance6, &plainParts.RangePos30,
                                 &plainParts.SmaDev26};
        for (int k = 0; k < 11; ++k)
          ASSERT_TRUE(SameBits(*fast[k], *plain[k]))
              << "kind " << static_cast<int>(kind) << " seed " << seed << " end " << endBar << " series " << k;
      }
    }
  }
}

TEST(CalcChainComponents, LanesEqualTheOneLaneForm) {
  int used = 0;
  for (Oddity kind : kOddities) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      const BarSet bars = OddBars(seed * 15485863u + static_cast<uint32_t>(kind), kind);
      for (int upTo : {300, 200, 60}) {
        Series lanes[4], one[4];
        const bool a = CalcChainComponents(bars, upTo, lanes[0], lanes[1], lanes[2], lanes[3]);
        const bool b = CalcChainComponentsOneLane(bars, upTo, one[0], one[1], one[2], one[3]);
        ASSERT_EQ(a, b) << static_cast<int>(kind) << " " << seed << " " << upTo;
        used += a;
        for (int k = 0; a && k < 4; ++k)
          for (int t = 1; t <= upTo; ++t)
            ASSERT_EQ(std::memcmp(&lanes[k][t], &one[k][t], sizeof(float)), 0)
                << static_cast<int>(kind) << " " << seed << " " << upTo << " series " << k << " slot " << t;
      }
    }
  }
  EXPECT_GT(used, 100);
}

TEST(CalcBandChain, OnePassEqualsThreePassesOnCarriedArrays) {
  // Arrays carried from one security to the next, as search 1 keeps them: the next one's early
  // deviations read the averages the earlier ones left.
  Series vwma{}, dev{}, smooth{}, plainVwma{}, plainDev{}, plainSmooth{};
  int onePass = 0;
  for (Oddity kind : kOddities) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      const BarSet bars = OddBars(seed * 7727u + static_cast<uint32_t>(kind), kind);
      Series v = vwma, d = dev, s = smooth;
      onePass += CalcBandChainInOnePass(v, d, s, bars);
      CalcBandChain(vwma, dev, smooth, bars);
      CalcBandChainStepByStep(plainVwma, plainDev, plainSmooth, bars);
      ASSERT_TRUE(SameBits(vwma, plainVwma) && SameBits(dev, plainDev) && SameBits(smooth, plainSmooth))
          << static_cast<int>(kind) << " " << seed;
    }
  }
  EXPECT_GT(onePass, 100);
}

TEST(GaugeAtWeek, EqualsTheFullRoutineAtEveryWeek) {
  const auto& kinds = kOddities;
  int shortWays = 0;
  for (Oddity kind : kinds) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      const BarSet bars = OddBars(seed * 7919u + static_cast<uint32_t>(kind), kind);
      for (int S = 3; S <= 300; ++S) {
        const float endBar = static_cast<float>(S);
        GaugeWeeks shortWay;
        shortWays += TryGaugeAtWeek(endBar, bars, shortWay);
        const GaugeWeeks fast = CalcGaugeAtWeek(endBar, bars);
        const GaugeWeeks full = CalcGaugeAtWeekFully(endBar, bars);
        ASSERT_TRUE(SameBits(fast, full))
            << "kind " << static_cast<int>(kind) << " seed " << seed << " S " << S << ": " << fast[0]
            << " " << fast[1] << " " << fast[2] << " against " << full[0] << " " << full[1] << " " << full[2];
      }
    }
  }
  // The short way must have carried most of the plain weeks, or this compares the full routine
  // with itself.
  EXPECT_GT(shortWays, 3 * 150);
}

TEST(GaugeAtWeek, ShortWayDeclinesWhatItCannotVouchFor) {
  const BarSet plain = RandomWalkBars(5);
  GaugeWeeks g;
  EXPECT_TRUE(TryGaugeAtWeek(250, plain, g));
  EXPECT_FALSE(TryGaugeAtWeek(32, plain, g));  // S-2 before the first averaged slot
  BarSet late = RandomWalkBars(5, 100);
  EXPECT_FALSE(TryGaugeAtWeek(126, late, g));  // the 26-week deviation starts after S-2
  EXPECT_TRUE(TryGaugeAtWeek(127, late, g));
  BarSet ended = RandomWalkBars(5, 1, 200);
  EXPECT_FALSE(TryGaugeAtWeek(201, ended, g));  // past the last bar
  BarSet nan = plain;
  nan.Low[10] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(TryGaugeAtWeek(250, nan, g));
  // A turnover that overflows a float after S ends the turnover component before its smoothing
  // writes anything, so it reads 0 at S as well: the short way must see that.
  BarSet overflow = plain;
  overflow.Volume[280] = 1e36;
  EXPECT_FALSE(TryGaugeAtWeek(250, overflow, g));
  EXPECT_TRUE(SameBits(CalcGaugeAtWeek(250, overflow), CalcGaugeAtWeekFully(250, overflow)));
  GaugeWeeks before;
  ASSERT_TRUE(TryGaugeAtWeek(250, plain, before));
  EXPECT_FALSE(SameBits(before, CalcGaugeAtWeekFully(250, overflow)));
}

}  // namespace
}  // namespace quelbo
