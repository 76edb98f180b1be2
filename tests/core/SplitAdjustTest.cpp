#include <gtest/gtest.h>

#include "data/SplitAdjust.h"

namespace quelbo {
namespace {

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

float Scaled(float v, std::initializer_list<int> laterSplits) {
  // Applied latest split first, each product stored back as a float.
  std::vector<int> s(laterSplits);
  for (auto it = s.rbegin(); it != s.rend(); ++it) v = static_cast<float>(v * (1.0 / (1.0 + *it / 100.0)));
  return v;
}

TEST(AdjustSplits, ScalesEveryBarBeforeEachSplit) {
  struct Split { int slot; int16_t ratio; };
  struct Case {
    const char* name;
    std::vector<Split> splits;
    int lastBar;
    // slot -> splits that apply to it (in slot order)
    std::vector<std::pair<int, std::vector<int>>> expect;
  };
  const Case cases[] = {
      {"none", {}, 300, {{1, {}}, {300, {}}}},
      {"halving at 200", {{200, 100}}, 300, {{1, {100}}, {199, {100}}, {200, {}}, {300, {}}}},
      {"two splits", {{100, 100}, {200, 10}}, 300,
       {{1, {100, 10}}, {99, {100, 10}}, {100, {10}}, {199, {10}}, {200, {}}}},
      {"reverse split", {{150, -50}}, 300, {{149, {-50}}, {150, {}}}},
      {"non-positive factors skipped", {{100, -100}, {120, -150}}, 300, {{1, {}}, {119, {}}}},
      {"after LastBar ignored", {{250, 100}}, 240, {{1, {}}, {249, {}}}},
      {"slot 1 scales nothing", {{1, 100}}, 300, {{1, {}}, {2, {}}}},
  };
  for (const Case& c : cases) {
    BarSet b = Bars(1000, c.lastBar);
    for (const Split& s : c.splits) b.SplitRatio[s.slot] = s.ratio;
    AdjustSplits(b);
    for (const auto& [slot, applied] : c.expect) {
      std::vector<int> r(applied);
      auto scaled = [&](float v) {
        for (auto it = r.rbegin(); it != r.rend(); ++it) v = static_cast<float>(v * (1.0 / (1.0 + *it / 100.0)));
        return v;
      };
      EXPECT_EQ(b.Open[slot], scaled(1000)) << c.name << " slot " << slot;
      EXPECT_EQ(b.High[slot], scaled(1010)) << c.name << " slot " << slot;
      EXPECT_EQ(b.Low[slot], scaled(990)) << c.name << " slot " << slot;
      EXPECT_EQ(b.Close[slot], scaled(1001)) << c.name << " slot " << slot;
    }
    EXPECT_EQ(b.RawOpen[1], 1000) << c.name;
    EXPECT_EQ(b.Volume[1], 123) << c.name;
  }
}

TEST(AdjustSplits, KnownValuesAndIdempotence) {
  BarSet b = Bars(1000, 300);
  b.SplitRatio[100] = 100;
  b.SplitRatio[200] = 10;
  AdjustSplits(b);
  EXPECT_EQ(b.Open[50], Scaled(1000, {100, 10}));
  EXPECT_FLOAT_EQ(b.Open[50], 1000 / 1.1f / 2);
  EXPECT_FLOAT_EQ(b.Open[150], 1000 / 1.1f);
  BarSet again = b;
  AdjustSplits(again);
  EXPECT_EQ(again.Open, b.Open);
  EXPECT_EQ(again.Close, b.Close);
}

}  // namespace
}  // namespace quelbo
