#pragma once
// How the result list's own advice would have fared: sell at the search week's close C, buy back
// when the price rises 10 % above it. Over the weeks after the search week (as many as the list
// looks at), a week whose low reaches 0.9 C wins, one whose high reaches 1.1 C loses, whichever
// comes first; a week that touches both loses. Prices are read in the search week's units across
// splits, and compared exactly: 10 low <= 9 C, 10 high >= 11 C, in double.

#include <cstdint>
#include <string>
#include <vector>

#include "data/BarSet.h"

namespace quelbo {

enum class Outcome : int8_t { Open, Win, Loss };

struct TradeOutcome {
  Outcome outcome = Outcome::Open;
  int week = 0;  // the week that decided it; 0 while open
};

// Weeks base+1 .. min(base+27, lastBar). No week there: open.
TradeOutcome JudgeTrade(float close, const Series& rawHigh, const Series& rawLow,
                        const SlotArray<int16_t>& splitRatio, int lastBar, int base);

// "勝", "負", "未決" (UTF-8).
const char* OutcomeText(Outcome outcome);

// Best profit of a short sale at `close` down to `low`, in percent: 100 (C - low) / C in double.
double BestProfitPercent(float close, float low);

// Counts and best profits of a set of candidates; what a week, all weeks or a judgment row sums.
struct Tally {
  int candidates = 0, wins = 0, losses = 0, open = 0;
  std::vector<double> profits;  // of the candidates that have a later low, in their order

  void add(Outcome outcome, bool hasLow, double profit);
  void add(const Tally& other);
};

struct Summary {
  int candidates = 0, wins = 0, losses = 0, open = 0;
  int withLow = 0;       // candidates that have a later low
  // wins / (wins + losses): an open trade has not yet won or lost. NaN when nothing is decided.
  double winRate = 0;
  double medianProfit = 0, meanProfit = 0;  // NaN when no candidate has a later low
};

// The median of an even count is the mean of the middle two; the mean sums in the given order.
Summary Summarize(const Tally& tally);

}  // namespace quelbo
