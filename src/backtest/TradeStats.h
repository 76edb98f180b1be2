#pragma once
// The record of the exit rule over a set of weeks: win rate over decided trades with its 95 %
// Wilson interval, the mean net return per trade, the profit factor, and the equity of entering
// every week's candidates in equal parts, compounded week by week, with its largest drawdown.

#include <vector>

#include "backtest/Backtest.h"

namespace quelbo {

struct TradeStats {
  int candidates = 0, wins = 0, losses = 0;
  int trades = 0;            // candidates with a realised return
  double winRate = 0;        // wins / (wins + losses); NaN when nothing is decided
  double wilsonLow = 0, wilsonHigh = 0;  // NaN when nothing is decided
  double expectancy = 0;     // mean net return in percent; NaN without trades
  double profitFactor = 0;   // sum of gains / sum of losses; +inf without a loss, NaN without trades
  double equity = 1;         // 1 entered at the first week
  double maxDrawdown = 0;    // largest fall from a peak of the equity, percent
};

// 95 % Wilson score interval of `wins` out of `n`.
void WilsonInterval(int wins, int n, double& low, double& high);

// Adds weeks in date order.
class TradeStatsBuilder {
 public:
  void addWeek(const BacktestWeek& week);
  // A week given by its realised net returns and counts, as the sweep keeps it.
  void addWeek(int candidates, int wins, int losses, const std::vector<double>& netReturns);
  TradeStats result() const;

 private:
  TradeStats s_;
  double sum_ = 0, gains_ = 0, lossSum_ = 0, peak_ = 1;
};

TradeStats MeasureWeeks(const std::vector<BacktestWeek>& weeks);

}  // namespace quelbo
