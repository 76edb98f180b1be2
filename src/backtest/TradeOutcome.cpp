/*
 * Judges a short sale at the search week's close against the bars that follow. Each high and low
 * is first converted to the search week's units, and a stop hit is tested before a target hit, so
 * a week that reaches both counts as a loss. JudgeTrade uses the fixed ±10 % rule; RealiseTrade
 * uses an ExitRule and also gives the return after costs and the adverse excursion. Tally collects
 * outcomes and best profits, and Summarize turns them into rates, a median and a mean.
 */
#include "backtest/TradeOutcome.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "results/LaterLow.h"

namespace quelbo {

TradeOutcome JudgeTrade(float close, const Series& rawHigh, const Series& rawLow,
                        const SlotArray<int16_t>& splitRatio, int lastBar, int base) {
  TradeOutcome r;
  const int first = base + 1;
  // The last week checked is capped by the data's last bar and the calendar size, so a late search
  // week sees fewer weeks.
  const int last = std::min({base + kLaterWeeks, lastBar, kSlots});
  if (first < 1) return r;
  // Scaled by 10 to compare without division: close 1000 gives target 9000 and stop 11000, and a
  // low of 900 (9000 <= 9000) wins.
  const double target = 9.0 * static_cast<double>(close);
  const double stop = 11.0 * static_cast<double>(close);
  BaseUnits units(splitRatio, base);
  for (int w = first; w <= last; ++w) {
    const float high = units(rawHigh[w], w);
    const float low = units(rawLow[w], w);
    if (10.0 * static_cast<double>(high) >= stop) return {Outcome::Loss, w};
    if (10.0 * static_cast<double>(low) <= target) return {Outcome::Win, w};
  }
  return r;
}

RealisedTrade RealiseTrade(float close, const Series& rawHigh, const Series& rawLow, const Series& rawClose,
                           const SlotArray<int16_t>& splitRatio, int lastBar, int base, const ExitRule& rule) {
  RealisedTrade r;
  const int first = base + 1;
  const int end = base + rule.horizon;
  const int last = std::min({end, lastBar, kSlots});
  // A non-positive close would break the percentage maths, so it returns an open, unrealised
  // trade.
  if (first < 1 || close <= 0) return r;
  const double c = close;
  const double target = (100.0 - rule.target) * c;
  const double stop = (100.0 + rule.stop) * c;
  BaseUnits units(splitRatio, base);
  // Starting from the close keeps the adverse excursion at zero or above.
  float highest = close;
  for (int w = first; w <= last; ++w) {
    const float high = units(rawHigh[w], w);
    const float low = units(rawLow[w], w);
    highest = std::max(highest, high);
    if (100.0 * static_cast<double>(high) >= stop) {
      r.trade = {Outcome::Loss, w};
      r.grossPct = -rule.stop;
      break;
    }
    if (100.0 * static_cast<double>(low) <= target) {
      r.trade = {Outcome::Win, w};
      r.grossPct = rule.target;
      break;
    }
    // Runs only when `end` falls within the data and nothing has exited by then; the trade is
    // bought back at that week's close.
    if (w == end) r.grossPct = 100.0 * (c - static_cast<double>(units(rawClose[w], w))) / c;
  }
  // Undecided, with the horizon past the data: only the open outcome is kept. A trade decided
  // before the data runs out is realised even then.
  if (r.trade.outcome == Outcome::Open && last < end) return RealisedTrade{r.trade};
  r.realised = true;
  r.weeksHeld = (r.trade.outcome == Outcome::Open ? end : r.trade.week) - base;
  // The buy-back price is C (1 - gross/100); commission is charged on the sale and the buy-back.
  r.netPct = r.grossPct - rule.commission * (2 - r.grossPct / 100) - rule.lendingFee * r.weeksHeld / 52.0;
  r.adversePct = 100.0 * (static_cast<double>(highest) - c) / c;
  return r;
}

const char* OutcomeText(Outcome outcome) {
  switch (outcome) {
    case Outcome::Win: return "勝";
    case Outcome::Loss: return "負";
    case Outcome::Open: break;
  }
  return "未決";
}

// A close of 1000 and a low of 900 give 10.
double BestProfitPercent(float close, float low) {
  const double c = close;
  return 100.0 * (c - static_cast<double>(low)) / c;
}

void Tally::add(Outcome outcome, bool hasLow, double profit) {
  ++candidates;
  switch (outcome) {
    case Outcome::Win: ++wins; break;
    case Outcome::Loss: ++losses; break;
    case Outcome::Open: ++open; break;
  }
  // Only candidates with a later low add a profit, so profits can be shorter than candidates.
  if (hasLow) profits.push_back(profit);
}

void Tally::add(const Tally& other) {
  candidates += other.candidates;
  wins += other.wins;
  losses += other.losses;
  open += other.open;
  profits.insert(profits.end(), other.profits.begin(), other.profits.end());
}

Summary Summarize(const Tally& t) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  Summary s;
  s.candidates = t.candidates;
  s.wins = t.wins;
  s.losses = t.losses;
  s.open = t.open;
  s.withLow = static_cast<int>(t.profits.size());
  const int decided = t.wins + t.losses;
  s.winRate = decided > 0 ? static_cast<double>(t.wins) / decided : kNone;
  if (t.profits.empty()) {
    s.medianProfit = s.meanProfit = kNone;
    return s;
  }
  double sum = 0;
  for (double p : t.profits) sum += p;
  s.meanProfit = sum / static_cast<double>(t.profits.size());
  std::vector<double> sorted = t.profits;
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  // Four profits [1, 2, 3, 5] give a median of (2 + 3) / 2 = 2.5.
  s.medianProfit = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  return s;
}

}  // namespace quelbo
