#pragma once
// The index average (code 1004) when no index file was imported: an equal-weighted chained
// average of the stocks. Each day moves the level by the mean of the stocks' price ratios to their
// close of the day before (split-adjusted), over the stocks that traded on both days.

#include <vector>

#include "import/DatabaseWriter.h"

namespace quelbo::import {

class IndexAverage {
 public:
  // Sums over calendar days [first, dayCount).
  IndexAverage(int dayCount, int first);
  void Add(const std::vector<DailyBar>& days, const std::vector<SplitDay>& splits);
  // The average's days; days before `first` stay untraded. Prices in hundredths.
  std::vector<DailyBar> Days() const;

 private:
  int first_;
  std::vector<double> open_, high_, low_, close_, volume_;
  std::vector<int> count_;
  double startClose_ = 0;
  int startCount_ = 0;
};

}  // namespace quelbo::import
