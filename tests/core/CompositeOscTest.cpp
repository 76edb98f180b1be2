#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fixture/EngineBars.h"
#include "data/NumberText.h"
#include "indicators/CompositeOsc.h"

namespace quelbo {
namespace {

using testing::Filled;
using testing::RandomWalkBars;

constexpr float kInf = std::numeric_limits<float>::infinity();

// Components in the order they are scored and averaged.
enum Component { kBandDev, kTurnover, kVwmaRatio, kRci, kRsi, kPsyLine, kVolumeBalance, kRangePos, kSmaDev };
constexpr int kComponents = 9;
using Components = std::array<Series, kComponents>;

void Score(Series& osc, Series& smooth, const Components& c, float endBar) {
  ScoreComposite(osc, smooth, c[kRsi], c[kPsyLine], c[kBandDev], c[kTurnover], c[kVwmaRatio],
                 c[kRangePos], c[kSmaDev], c[kRci], c[kVolumeBalance], endBar);
}

// The scores as stored, bin 0 first.
const std::vector<float> kScores9 = {0, 11.111111f, 22.222221f, 33.333332f, 44.444443f,
                                     55.555557f, 66.666664f, 77.77778f, 88.888885f, 100};
const std::vector<float> kScores13 = {0, 7.6923075f, 15.384615f, 23.076923f, 30.76923f,
                                      38.46154f, 46.153847f, 53.846153f, 61.53846f, 69.23077f,
                                      76.92308f, 84.61539f, 92.30769f, 100};
const std::vector<float> kScores19 = {0, 5.263158f, 10.526316f, 15.789474f, 21.052631f,
                                      26.31579f, 31.578947f, 36.842106f, 42.105263f, 47.36842f,
                                      52.63158f, 57.894737f, 63.157894f, 68.42105f, 73.68421f,
                                      78.947365f, 84.210526f, 89.47369f, 94.73684f, 100};

struct Table {
  Component component;
  float top, width;
  const std::vector<float>* scores;
  bool reversed;
};
const std::vector<Table> kTables = {
    {kBandDev, 12, 2, &kScores13, false},      {kTurnover, 30, 5, &kScores13, false},
    {kVwmaRatio, 8, 2, &kScores9, false},      {kRci, 90, 10, &kScores19, false},
    {kRsi, 90, 10, &kScores9, false},          {kPsyLine, 90, 10, &kScores9, false},
    {kVolumeBalance, 90, 10, &kScores19, false}, {kRangePos, 90, 10, &kScores9, true},
    {kSmaDev, 30, 5, &kScores13, false},
};

// Scores of components that are all 0, in scoring order.
const std::array<float, kComponents> kZeroScores = {53.846153f, 53.846153f, 55.555557f,
                                                    52.63158f,  100,        100,
                                                    52.63158f,  0,          53.846153f};

float OscFromScores(const std::array<float, kComponents>& scores) {
  double sum = 0;
  for (float s : scores) sum += s;  // exact: nine floats of at most 100
  return 100.0f - static_cast<float>(sum / 9);
}

TEST(ScoreComposite, EveryBinOfEveryTable) {
  for (const Table& t : kTables) {
    const std::vector<float>& listed = *t.scores;
    const int n = static_cast<int>(listed.size()) - 1;
    auto scoreOfBin = [&](int k) { return t.reversed ? listed[n - k] : listed[k]; };
    auto edge = [&](int j) { return t.top - static_cast<float>(j) * t.width; };
    std::vector<std::pair<float, int>> cases = {{std::nextafter(t.top, kInf), 0}, {t.top + t.width, 0},
                                                {edge(n - 1), n}, {edge(n - 1) - 1000, n}};
    for (int k = 1; k < n; ++k) {
      cases.push_back({edge(k - 1), k});                         // the upper edge belongs to bin k
      cases.push_back({edge(k) + t.width / 2, k});
      cases.push_back({std::nextafter(edge(k), kInf), k});
    }
    for (auto [v, bin] : cases) {
      Components c{};
      c[t.component].fill(v);
      Series osc{}, smooth{};
      Score(osc, smooth, c, 300);
      std::array<float, kComponents> scores = kZeroScores;
      scores[t.component] = scoreOfBin(bin);
      // Slots are scored in groups where the hardware allows and one by one at the end.
      for (int slot : {31, 300}) {
        EXPECT_EQ(osc[slot], OscFromScores(scores))
            << "component " << t.component << " value " << v << " expected bin " << bin << " slot " << slot;
      }
    }
  }
}

TEST(ScoreComposite, NonFiniteValuesTakeTheOuterBins) {
  for (const Table& t : kTables) {
    const std::vector<float>& listed = *t.scores;
    const int n = static_cast<int>(listed.size()) - 1;
    for (auto [v, bin] : std::vector<std::pair<float, int>>{{kInf, 0}, {-kInf, n}, {std::nanf(""), n}}) {
      Components c{};
      c[t.component].fill(v);
      Series osc{}, smooth{};
      Score(osc, smooth, c, 300);
      std::array<float, kComponents> scores = kZeroScores;
      scores[t.component] = t.reversed ? listed[n - bin] : listed[bin];
      for (int slot : {31, 300}) EXPECT_EQ(osc[slot], OscFromScores(scores)) << t.component << " " << v;
    }
  }
}

TEST(ScoreComposite, AllComponentsZero) {
  Components c{};
  Series osc{}, smooth{};
  Score(osc, smooth, c, 300);
  for (int t = 31; t <= 300; ++t) ASSERT_EQ(osc[t], 41.96031f) << t;
  for (int t = 1; t <= 30; ++t) ASSERT_EQ(osc[t], 100) << t;
  for (int t = 1; t <= 30; ++t) ASSERT_EQ(smooth[t], 100) << t;
  // The smoothing starts from 0 at slot 30 and takes a third of the mean 58.03969.
  EXPECT_EQ(smooth[31], 80.653435f);
}

TEST(ScoreComposite, EndBarBelowThirtyOneAndBelowThirteen) {
  for (float endBar : {20.0f, 10.0f, 0.0f}) {
    const int end = static_cast<int>(endBar);
    Components c{};
    Series osc = Filled(7), smooth = Filled(5);
    Score(osc, smooth, c, endBar);
    for (int t = 1; t <= 300; ++t) {
      // No average is written below 31; only slots 1..EndBar are turned over.
      ASSERT_EQ(osc[t], t <= end ? 93 : 7) << endBar << " slot " << t;
      float expectedSmooth = 5;
      if (t == 13) expectedSmooth = 7;  // the seed is set whatever EndBar is
      if (t <= end) expectedSmooth = 100 - (t >= 13 ? 7 : 5);  // the seed carried on, turned over
      ASSERT_EQ(smooth[t], expectedSmooth) << endBar << " slot " << t;
    }
  }
}

TEST(ScoreComposite, SkipsOnlyAnAssignmentThatOverflows) {
  Components c{};
  Series osc{}, smooth{};
  Score(osc, smooth, c, 300);
  Series badOsc{}, badSmooth{};
  badOsc[20] = kInf;
  Score(badOsc, badSmooth, c, 300);
  // Smoothing and inversion at slot 20 fail on the infinity; every other assignment is made.
  EXPECT_EQ(badOsc[20], kInf);
  for (int t = 1; t <= 300; ++t) {
    if (t != 20) {
      ASSERT_EQ(badOsc[t], osc[t]) << t;
    }
    ASSERT_EQ(badSmooth[t], smooth[t]) << t;
  }
}

// ---- whole runs ----

TEST(CalcCompositeOsc, SecondRunOnTheSameArrays) {
  const BarSet bars = RandomWalkBars(8, 1, 300, 0.1f);
  Series osc{}, smooth{};
  CalcCompositeOsc(osc, smooth, 300, bars);
  const Series firstOsc = osc, firstSmooth = smooth;
  CalcCompositeOsc(osc, smooth, 300, bars);
  for (int t = 1; t <= 30; ++t) {
    ASSERT_EQ(firstOsc[t], 100) << t;
    ASSERT_EQ(osc[t], 0) << t;  // 100 minus what the array held
  }
  for (int t = 31; t <= 300; ++t) ASSERT_EQ(osc[t], firstOsc[t]) << t;
  // The seed at slot 13 went from 0 to 100 before the smoothing: the line starts elsewhere.
  EXPECT_EQ(firstSmooth[13], 100);
  EXPECT_EQ(smooth[13], 0);
  EXPECT_NE(smooth[31], firstSmooth[31]);
  CalcCompositeOsc(osc, smooth, 300, bars);
  for (int t = 1; t <= 300; ++t) ASSERT_EQ(osc[t], firstOsc[t]) << t;
}

TEST(CalcCompositeOsc, ValueAtASlotDoesNotDependOnWhereTheRunEnds) {
  for (const BarSet& bars : {RandomWalkBars(8, 1, 300, 0.1f), RandomWalkBars(2, 20, 290, 0.1f)}) {
    Series fullOsc{}, fullSmooth{};
    CalcCompositeOsc(fullOsc, fullSmooth, bars.LastBar, bars);
    for (int t = 31; t <= static_cast<int>(bars.LastBar); t += 7) {
      Series osc{}, smooth{};
      CalcCompositeOsc(osc, smooth, static_cast<float>(t), bars);
      ASSERT_EQ(osc[t], fullOsc[t]) << t;
      ASSERT_EQ(smooth[t], fullSmooth[t]) << t;
      ASSERT_EQ(osc[t + 1], 0) << t;
    }
  }
}

// A steady climb worked out by hand, from the component cases above, to the gauge: 200 flat weeks,
// then 100 weeks each closing 5 % above its open, every week higher than all before it. From 40
// weeks into the climb on:
//   RSI 14, psychological line 12: every change a rise, 100 (above 90: score 0).
//   RCI 9: dates and prices in the same order, 100 (score 0).
//   Volume balance 6: every week rose, (up - 0) / all = 100 (score 0).
//   Range position 30: the close above the preceding high, below 0 on the reversed table (score 0).
//   SMA deviation 26: the close against the mean of 26 closes growing by 1.05, (1 / 0.5806 - 1)
//     = 72 % (above 30: score 0); band deviation: the high over a weighted mean of the last weeks,
//     far above 12 (score 0).
//   VWMA ratio 4/13: the short mean over the long one, 0.9308 / 0.7588 - 1 = 22.7 % at a steady
//     volume (above 8: score 0).
//   Turnover 4/13: close times volume. At a steady volume it grows like the price, 22.7 %: in
//     20..25, bin 2 of 13 (score 15.384615); with volume growing 5 % too, 1.1025 a week, 46 %
//     (above 30: score 0).
TEST(CalcCompositeOsc, ASteadyClimbWorkedOutByHand) {
  struct Case {
    const char* what;
    double volumeGrowth;
    float turnoverScore;
  };
  for (const Case& c : {Case{"steady volume", 1.0, kScores13[2]}, Case{"volume growing too", 1.05, 0}}) {
    std::vector<testing::TestBar> bars(200, testing::TestBar{100, 101, 99, 100, 1000});
    float p = 100;
    double v = 1000;
    for (int i = 0; i < 100; ++i) {
      const float open = p;
      p *= 1.05f;
      v *= c.volumeGrowth;
      bars.push_back({open, p * 1.01f, open * 0.99f, p, v});
    }
    const BarSet b = testing::MakeBars(bars);
    Series osc{}, smooth{};
    CalcCompositeOsc(osc, smooth, 300, b);
    std::array<float, kComponents> scores{};
    scores[kTurnover] = c.turnoverScore;
    for (int slot : {240, 270, 300}) EXPECT_EQ(osc[slot], OscFromScores(scores)) << c.what << " slot " << slot;
  }
}

// ---- the reference table ----
//
// tests/core/data/composite-reference.txt holds every series of whole runs over random-walk stocks,
// slot by slot, each value as its shortest text. It is the bit guard: regenerated from the engine
// itself (scripts/regenerate-reference.sh, only after a deliberate change), it detects any change
// of a value, not whether the value is right. What is right is checked by the component cases and
// the climb above, worked out by hand; the table was first checked against a separate
// step-by-step single-precision computation.

struct ReferenceStock {
  const char* name;
  uint32_t seed;
  int first, last;
  float tick, endBar;
};
const ReferenceStock kReferenceStocks[] = {
    {"seed8", 8, 1, 300, 0.1f, 300},
    {"seed2-20-290", 2, 20, 290, 0.1f, 290},
    {"seed3-end150", 3, 1, 300, 0.37f, 150},
    {"seed11-tick1", 11, 2, 300, 1.0f, 300},
};
const char* const kSeriesNames[] = {"BandDevSmooth", "TurnoverRatio", "VwmaRatio", "Rci9", "Rsi14", "PsyLine12",
                                    "VolumeBalance6", "RangePos30", "SmaDev26", "CompositeOsc", "CompositeOscSmooth"};
constexpr int kSeriesCount = 11;

const std::filesystem::path kReferenceFile = std::filesystem::path(QUELBO_TEST_DATA) / "composite-reference.txt";

// The eleven series of a stock's run, in the table's column order.
std::array<Series, kSeriesCount> RunSeries(const ReferenceStock& r) {
  const BarSet bars = RandomWalkBars(r.seed, r.first, r.last, r.tick);
  Series osc{}, smooth{};
  CompositeParts p;
  CalcCompositeOsc(osc, smooth, r.endBar, bars, p);
  return {p.BandDevSmooth, p.TurnoverRatio, p.VwmaRatio, p.Rci9, p.Rsi14, p.PsyLine12,
          p.VolumeBalance6, p.RangePos30, p.SmaDev26, osc, smooth};
}

// The shortest text, with the sign of a negative zero kept (the engine does produce -0).
std::string ExactText(float v) { return v == 0 && std::signbit(v) ? "-0" : ShortestText(v); }

std::string ReferenceText() {
  std::string text =
      "# Composite gauge reference: stock, slot, then each series' value as its shortest text.\n"
      "# Regenerate with scripts/regenerate-reference.sh.\nstock slot";
  for (const char* name : kSeriesNames) text += std::string(" ") + name;
  text += "\n";
  for (const ReferenceStock& r : kReferenceStocks) {
    const auto series = RunSeries(r);
    for (int slot = 1; slot <= kSlots; ++slot) {
      text += std::string(r.name) + " " + std::to_string(slot);
      for (const Series& s : series) text += " " + ExactText(s[slot]);
      text += "\n";
    }
  }
  return text;
}

TEST(CalcCompositeOsc, MatchesTheReferenceTableBitForBit) {
  if (std::getenv("QUELBO_REGENERATE_REFERENCE")) {
    std::ofstream(kReferenceFile, std::ios::binary) << ReferenceText();
    GTEST_SKIP() << "wrote " << kReferenceFile;
  }
  std::ifstream in(kReferenceFile);
  ASSERT_TRUE(in) << kReferenceFile;
  std::map<std::string, std::array<Series, kSeriesCount>> expected;
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("stock ", 0) == 0) continue;
    std::istringstream fields(line);
    std::string stock;
    int slot = 0;
    fields >> stock >> slot;
    ASSERT_TRUE(slot >= 1 && slot <= kSlots) << line;
    for (int k = 0; k < kSeriesCount; ++k) {
      std::string text;
      fields >> text;
      const auto value = ParseNumberTextF(text);
      ASSERT_TRUE(value) << line;
      expected[stock][static_cast<size_t>(k)][slot] = *value;
    }
    ++rows;
  }
  ASSERT_EQ(rows, kSlots * static_cast<int>(std::size(kReferenceStocks)));
  for (const ReferenceStock& r : kReferenceStocks) {
    const auto actual = RunSeries(r);
    const auto& want = expected.at(r.name);
    for (int k = 0; k < kSeriesCount; ++k) {
      int differing = 0;
      for (int slot = 1; slot <= kSlots && differing < 5; ++slot) {
        const float a = actual[static_cast<size_t>(k)][slot], e = want[static_cast<size_t>(k)][slot];
        // Bit for bit: -0 and 0 differ, and so would two NaNs.
        if (std::bit_cast<uint32_t>(a) != std::bit_cast<uint32_t>(e)) {
          ADD_FAILURE() << r.name << " " << kSeriesNames[k] << " slot " << slot << ": expected "
                        << ExactText(e) << ", actual " << ExactText(a);
          ++differing;
        }
      }
    }
  }
}

TEST(CalcCompositeOsc, ReadableValuesOfTheReference) {
  // A few of the same values, readable.
  const BarSet bars = RandomWalkBars(8, 1, 300, 0.1f);
  Series osc{}, smooth{};
  CalcCompositeOsc(osc, smooth, 300, bars);
  EXPECT_EQ(osc[31], 53.121407f);
  EXPECT_EQ(osc[150], 57.149998f);
  EXPECT_EQ(osc[300], 26.110863f);
  EXPECT_EQ(smooth[31], 84.3738f);
  EXPECT_EQ(smooth[300], 35.17491f);
}

TEST(CalcCompositeOsc, PartsAreTheRunsOwnAndFresh) {
  const BarSet bars = RandomWalkBars(8, 1, 300, 0.1f);
  CompositeParts parts;
  parts.Rci9.fill(55);  // left over from elsewhere: must not leak into the run
  Series osc{}, smooth{};
  CalcCompositeOsc(osc, smooth, 300, bars, parts);
  EXPECT_EQ(parts.Rci9[8], 0);
  Series plainOsc{}, plainSmooth{};
  CalcCompositeOsc(plainOsc, plainSmooth, 300, bars);
  EXPECT_EQ(osc, plainOsc);
  EXPECT_EQ(smooth, plainSmooth);
}

TEST(CalcCompositeOsc, SecurityWithoutBars) {
  BarSet bars;  // FirstBar 301, LastBar 0
  Series osc{}, smooth{};
  CompositeParts parts;
  CalcCompositeOsc(osc, smooth, 300, bars, parts);
  for (int t = 31; t <= 300; ++t) ASSERT_EQ(osc[t], 41.96031f) << t;
}

TEST(CalcCompositeOsc, EndBarBeyondTheLastSlotWritesNothing) {
  const BarSet bars = RandomWalkBars(8, 1, 300, 0.1f);
  Series osc = Filled(3), smooth = Filled(4);
  CalcCompositeOsc(osc, smooth, 301, bars);
  EXPECT_EQ(osc, Filled(3));
  EXPECT_EQ(smooth, Filled(4));
}

// ---- faults inside a run ----

TEST(CalcCompositeOsc, FaultEndsOnlyTheComponentItHappensIn) {
  BarSet bars = RandomWalkBars(8, 1, 300, 1);
  for (int i = 100; i <= 105; ++i) bars.Volume[i] = 0;  // six bars without volume
  Series osc{}, smooth{};
  CompositeParts p;
  CalcCompositeOsc(osc, smooth, 300, bars, p);
  EXPECT_NE(p.VolumeBalance6[104], 0);
  for (int i = 105; i <= 300; ++i) ASSERT_EQ(p.VolumeBalance6[i], 0) << i;  // stopped there
  // The steps after it and the scoring ran to the end.
  EXPECT_NE(p.Rci9[300], 0);
  EXPECT_NE(p.SmaDev26[300], 0);
  // Slot 300 is scored with the volume balance at 0 (score 52.63158).
  CompositeParts clean;
  Series cleanOsc{}, cleanSmooth{};
  bars.Volume[100] = 1;
  CalcCompositeOsc(cleanOsc, cleanSmooth, 300, bars, clean);
  ASSERT_NE(clean.VolumeBalance6[300], 0);
  EXPECT_EQ(p.Rci9, clean.Rci9);
}

TEST(CalcCompositeOsc, AverageDeviationSkipsOnlyTheSlotWithAZeroAverage) {
  BarSet bars = RandomWalkBars(8, 1, 300, 1);
  for (int i = 50; i <= 75; ++i) bars.Close[i] = 0;  // stored closes stay: the slots hold data
  Series osc{}, smooth{};
  CompositeParts p;
  CalcCompositeOsc(osc, smooth, 300, bars, p);
  EXPECT_EQ(p.SmaDev26[74], -100);
  EXPECT_EQ(p.SmaDev26[75], 0);  // average of 26 zero closes: skipped
  EXPECT_NE(p.SmaDev26[76], 0);
  EXPECT_NE(p.SmaDev26[300], 0);
}

}  // namespace
}  // namespace quelbo
