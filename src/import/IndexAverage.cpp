/*
 * Builds an equal-weighted chained average day by day. The constructor sizes per-day sums, and
 * each Add call adds one stock's split-adjusted price ratios to its previous close. Days then
 * turns the mean ratios into bars by carrying a running level forward.
 */
#include "import/IndexAverage.h"

#include <algorithm>
#include <cmath>

namespace quelbo::import {

IndexAverage::IndexAverage(int dayCount, int first)
    : first_(first),
      open_(static_cast<size_t>(dayCount)),
      high_(static_cast<size_t>(dayCount)),
      low_(static_cast<size_t>(dayCount)),
      close_(static_cast<size_t>(dayCount)),
      volume_(static_cast<size_t>(dayCount)),
      count_(static_cast<size_t>(dayCount)) {}

void IndexAverage::Add(const std::vector<DailyBar>& days, const std::vector<SplitDay>& splits) {
  const int n = static_cast<int>(open_.size());
  // The start level is the mean first-day close over the stocks that traded on it; Days uses 1000
  // when none did.
  if (first_ < n && days[static_cast<size_t>(first_)].traded) {
    startClose_ += days[static_cast<size_t>(first_)].close;
    ++startCount_;
  }
  size_t s = 0;
  for (int d = first_; d < n; ++d) {
    const size_t i = static_cast<size_t>(d);
    const DailyBar& b = days[i];
    // New shares per old share from this day on.
    double shares = 1.0;
    // Splits must be in ascending day order, because the cursor only moves forward.
    while (s < splits.size() && splits[s].day <= d) {
      if (splits[s].day == d) shares *= 1.0 + splits[s].percent / 100.0;
      ++s;
    }
    if (!b.traded) continue;
    volume_[i] += b.volume;
    // A ratio needs a traded previous day with a positive close, so the first day and the days
    // after a gap add volume but no ratio.
    if (d == first_ || !days[i - 1].traded || days[i - 1].close <= 0) continue;
    const double base = days[i - 1].close;
    open_[i] += b.open * shares / base;
    high_[i] += b.high * shares / base;
    low_[i] += b.low * shares / base;
    close_[i] += b.close * shares / base;
    ++count_[i];
  }
}

std::vector<DailyBar> IndexAverage::Days() const {
  const int n = static_cast<int>(open_.size());
  std::vector<DailyBar> out(static_cast<size_t>(n));
  auto cents = [](double v) { return std::round(v * 100.0) / 100.0; };
  double level = startCount_ > 0 ? startClose_ / startCount_ : 1000.0;
  for (int d = first_; d < n; ++d) {
    const size_t i = static_cast<size_t>(d);
    double o = level, h = level, l = level, c = level;
    if (count_[i] > 0) {
      // Example: at level 100, close ratios of 1.02 and 0.98 sum to 2.00 over a count of 2, so the
      // close is 100. The unrounded close becomes the next day's level.
      o = level * open_[i] / count_[i];
      h = level * high_[i] / count_[i];
      l = level * low_[i] / count_[i];
      c = level * close_[i] / count_[i];
    }
    DailyBar& b = out[i];
    b.traded = true;
    b.open = cents(o);
    b.close = cents(c);
    // Widening high and low keeps the rounded open and close inside the bar.
    b.high = std::max({cents(h), b.open, b.close});
    b.low = std::min({cents(l), b.open, b.close});
    b.volume = volume_[i];
    level = c;
  }
  return out;
}

}  // namespace quelbo::import
