#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <stdexcept>

#include "data/SharedState.h"
#include "screening/MarketJudgment.h"

namespace quelbo {
namespace {

constexpr int S = 120;
using Weeks = std::array<float, 7>;  // B(0) .. B(6): the band average 0..6 weeks back

// Peak k weeks back, level otherwise.
constexpr Weeks kP1 = {0, 1, 1, 1, 1, 1, 1};
constexpr Weeks kP2 = {0, 0, 1, 1, 1, 1, 1};
constexpr Weeks kP3 = {0, 0, 0, 1, 1, 1, 1};
constexpr Weeks kP4 = {0, 0, 0, 0, 1, 1, 1};
constexpr Weeks kP5 = {0, 0, 0, 0, 0, 1, 1};
constexpr Weeks kLevel = {1, 1, 1, 1, 1, 1, 1};
constexpr Weeks kRising = {2, 1, 1, 1, 1, 1, 1};
constexpr Weeks kPeak6 = {0, 0, 0, 0, 0, 0, 1};  // too far back for any pattern

int Row(float osc, const Weeks& b) {
  Series o{}, band{};
  o[S] = osc;
  o[S - 1] = 0;  // only week S of the gauge counts
  for (int k = 0; k < 7; ++k) band[S - k] = b[static_cast<size_t>(k)];
  band[S - 7] = -100;  // never read
  band[S + 1] = 100;
  return JudgmentRowNumber(o, band, S);
}

TEST(MarketJudgment, EveryRowReachable) {
  struct Case {
    float osc;
    Weeks b;
    int row;
  };
  const Case cases[] = {
      {55, kRising, 1},  {55, kP1, 2},     {55, kP2, 3},     {55, kP3, 4},    {55, kP4, 5},
      {55, kP5, 6},      {55, kLevel, 7},  {55, kPeak6, 7},  {75, kP1, 8},    {75, kP2, 9},
      {75, kP3, 10},     {75, kP4, 11},    {75, kP5, 12},    {75, kLevel, 13}, {75, kPeak6, 13},
      {45, kP1, 14},     {45, kLevel, 15}, {45, kRising, 15}, {45, kP2, 15},   {20, kP1, 16},
      {20, kLevel, 17},  {20, kRising, 17}, {0, kP1, 16},    {100, kRising, 1}, {100, kP3, 10},
  };
  for (const Case& c : cases) EXPECT_EQ(Row(c.osc, c.b), c.row) << "O " << c.osc << " row " << c.row;
}

TEST(MarketJudgment, BandEdges) {
  const float below = -0.0001f;
  struct Case {
    float osc;
    Weeks b;
    int row;
  };
  const Case cases[] = {
      {50, kRising, 1},   {50, kLevel, 7},   {50, kP1, 2},
      {std::nextafter(50.0f, 0.0f), kRising, 15},  // below 50 a rise is not row 1
      {std::nextafter(50.0f, 0.0f), kP1, 14},
      {60, kLevel, 13},   {60, kP1, 8},      {60, kRising, 1},
      {std::nextafter(60.0f, 0.0f), kP1, 2},
      {40, kLevel, 15},   {40, kP1, 14},
      {std::nextafter(40.0f, 0.0f), kLevel, 17}, {std::nextafter(40.0f, 0.0f), kP1, 16},
      {below, kLevel, 17},
  };
  for (const Case& c : cases) EXPECT_EQ(Row(c.osc, c.b), c.row) << "O " << c.osc;
}

TEST(MarketJudgment, TiesCountAsNotGreater) {
  // B(0) == B(1): no rise for row 1 and no fall for rows 14 and 16.
  EXPECT_EQ(Row(75, {1, 1, 0, 0, 0, 0, 0}), 13);
  EXPECT_EQ(Row(45, {1, 1, 2, 2, 2, 2, 2}), 15);
  EXPECT_EQ(Row(30, {1, 1, 2, 2, 2, 2, 2}), 17);
  // Peak three weeks back, one fall, then exactly level: P3.
  EXPECT_EQ(Row(55, {3, 3, 3, 4, 2, 2, 2}), 4);
  // A level top of two weeks peaks at its later week (the week before may equal the peak).
  EXPECT_EQ(Row(75, {0, 0, 1, 1, 0, 0, 0}), 9);
  EXPECT_EQ(Row(75, {0, 1, 1, 0, 0, 0, 0}), 8);
  // Two patterns hold (P1 and P3): P1 is tried first.
  EXPECT_EQ(Row(55, {0, 1, 1, 2, 1, 1, 1}), 2);
  EXPECT_EQ(Row(75, {0, 1, 1, 2, 1, 1, 1}), 8);
  // An older, higher peak does not matter once a newer one holds.
  EXPECT_EQ(Row(75, {0, 1, 0, 2, 1, 1, 1}), 8);
}

TEST(MarketJudgment, RowOneWinsOverAnOlderPeak) {
  EXPECT_EQ(Row(75, {5, 0, 0, 1, 0, 0, 0}), 1);
  EXPECT_EQ(Row(55, {5, 0, 0, 0, 0, 1, 0}), 1);
}

// The rows themselves are a table; what the dialog relies on is their shape.
TEST(MarketJudgment, EveryRowHasItsNumberAPictureAndLinesFromTheTop) {
  for (int row = 1; row <= 17; ++row) {
    const MarketJudgment& j = JudgmentRow(row);
    EXPECT_EQ(j.row, row);
    EXPECT_EQ(j.picture.rfind("zorvik", 0), 0u) << row;
    EXPECT_FALSE(j.lines[0].empty()) << row;
    for (size_t k = 1; k < 4; ++k)
      EXPECT_FALSE(j.lines[k - 1].empty() && !j.lines[k].empty()) << row << " " << k;  // no gap
  }
  EXPECT_THROW(JudgmentRow(0), std::out_of_range);
  EXPECT_THROW(JudgmentRow(18), std::out_of_range);
}

TEST(MarketJudgment, ReadsTheSharedStateAtSearchBar) {
  SharedState state;
  state.SearchBar = 7;  // the earliest week with six weeks before it
  state.MarketOsc[7] = 75;
  for (int k = 0; k < 7; ++k) state.MarketBandAvg[7 - k] = kP3[static_cast<size_t>(k)];
  EXPECT_EQ(JudgeMarket(state).row, 10);
  state.SearchBar = 6;
  EXPECT_THROW(JudgeMarket(state), std::out_of_range);
  state.SearchBar = 301;
  EXPECT_THROW(JudgeMarket(state), std::out_of_range);
}

}  // namespace
}  // namespace quelbo
