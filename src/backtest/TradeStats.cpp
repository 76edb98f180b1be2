/*
 * Builds a TradeStats record from back-test weeks, fed in date order. For each week, counts are
 * added, and the realised net returns are added to sums for expectancy and profit factor. Equity
 * is compounded by the week's mean return, and the drawdown is measured against the running peak.
 * result() then derives the win rate, its Wilson interval and the ratios from those running sums.
 */
#include "backtest/TradeStats.h"

#include <cmath>
#include <limits>

namespace quelbo {

namespace {
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
// The two-sided 95 % standard normal quantile.
constexpr double kZ = 1.959963984540054;
}  // namespace

void WilsonInterval(int wins, int n, double& low, double& high) {
  if (n <= 0) {
    low = high = kNone;
    return;
  }
  const double p = static_cast<double>(wins) / n;
  const double z2 = kZ * kZ;
  const double denom = 1 + z2 / n;
  const double centre = (p + z2 / (2.0 * n)) / denom;
  // Example: 8 wins of 10 gives centre ≈ 0.717 and half-width ≈ 0.227, so about [0.490, 0.943],
  // clamped into [0, 1].
  const double half = kZ * std::sqrt(p * (1 - p) / n + z2 / (4.0 * n * n)) / denom;
  low = std::max(0.0, centre - half);
  high = std::min(1.0, centre + half);
}

void TradeStatsBuilder::addWeek(const BacktestWeek& week) {
  std::vector<double> returns;
  int wins = 0, losses = 0;
  for (const BacktestCandidate& c : week.candidates) {
    if (c.trade.outcome == Outcome::Win) ++wins;
    if (c.trade.outcome == Outcome::Loss) ++losses;
    if (c.realised.realised) returns.push_back(c.realised.netPct);
  }
  addWeek(static_cast<int>(week.candidates.size()), wins, losses, returns);
}

void TradeStatsBuilder::addWeek(int candidates, int wins, int losses, const std::vector<double>& netReturns) {
  s_.candidates += candidates;
  s_.wins += wins;
  s_.losses += losses;
  // A week with no realised return still adds its counts, but leaves equity, peak and drawdown
  // unchanged.
  if (netReturns.empty()) return;
  double cohort = 0;
  for (double r : netReturns) {
    cohort += r;
    if (r > 0) gains_ += r;
    if (r < 0) lossSum_ -= r;
  }
  sum_ += cohort;
  s_.trades += static_cast<int>(netReturns.size());
  // Equal parts per candidate: returns of 10 and -4 average 3 %, so equity is multiplied by 1.03.
  s_.equity *= 1 + cohort / static_cast<double>(netReturns.size()) / 100;
  peak_ = std::max(peak_, s_.equity);
  s_.maxDrawdown = std::max(s_.maxDrawdown, 100 * (peak_ - s_.equity) / peak_);
}

TradeStats TradeStatsBuilder::result() const {
  TradeStats s = s_;
  const int decided = s.wins + s.losses;
  s.winRate = decided > 0 ? static_cast<double>(s.wins) / decided : kNone;
  WilsonInterval(s.wins, decided, s.wilsonLow, s.wilsonHigh);
  if (s.trades == 0) {
    s.expectancy = s.profitFactor = kNone;
  } else {
    s.expectancy = sum_ / s.trades;
    // All-zero returns have neither gains nor losses, so the profit factor is NaN, not infinity.
    s.profitFactor = lossSum_ > 0 ? gains_ / lossSum_ : gains_ > 0 ? std::numeric_limits<double>::infinity() : kNone;
  }
  return s;
}

TradeStats MeasureWeeks(const std::vector<BacktestWeek>& weeks) {
  TradeStatsBuilder b;
  for (const BacktestWeek& w : weeks) b.addWeek(w);
  return b.result();
}

}  // namespace quelbo
