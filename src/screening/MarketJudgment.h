#pragma once
// The market judgment shown before a short-sell search: from the index average's gauge and
// smoothed band deviation at the search week, one of 17 rows of advice (four lines and an advisor
// picture).

#include <array>
#include <string>

#include "data/BarSet.h"

namespace quelbo {

struct SharedState;

struct MarketJudgment {
  int row = 0;                      // 1..17
  std::array<std::string, 4> lines; // UTF-8; an unused line is empty
  std::string picture;              // "zorvik1.gif" .. "zorvik4.gif", in the working folder
};

// The advice of `row` (1..17).
const MarketJudgment& JudgmentRow(int row);

// A few words for the advice of `row` (1..17), for tables that show the row beside its figures
// (UTF-8).
const char* JudgmentLabel(int row);

// The row chosen for the week `searchBar` (a slot 7..300: six weeks before it are read).
// Comparisons are on the stored single-precision values; ties count as not greater.
int JudgmentRowNumber(const Series& marketOsc, const Series& marketBandAvg, float searchBar);
const MarketJudgment& JudgeMarket(const Series& marketOsc, const Series& marketBandAvg,
                                  float searchBar);
// From state.MarketOsc, state.MarketBandAvg and state.SearchBar.
const MarketJudgment& JudgeMarket(const SharedState& state);

}  // namespace quelbo
