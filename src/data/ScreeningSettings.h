#pragma once
// The thresholds the three screening conditions compare against. A default-constructed value is
// the standard screening; the strategy lab's profiles change them.

#include <memory>

#include "data/MarginMarks.h"

namespace quelbo {

struct ScreeningSettings {
  float gauge1 = 93;     // search 1: Osc(S-1) or Osc(S-2) at least this
  float gauge2 = 90;     // search 2: Osc(S) at least this
  float gaugeHigh = 93;  // high zone: Osc(S) at least this
  int months = 4;        // months before the search month that must each close at or above the open
  int peakWeeks = 10;    // search 1: window S-n+1..S of the stored-high peak
  double minPrice = 0;     // stored close at S, yen
  double minTurnover = 0;  // mean close x volume of weeks S-12..S, yen
  bool shortableOnly = false;
  // Read when shortableOnly; stocks without a mark stay in.
  std::shared_ptr<const MarginMarks> marks;

  // True for the standard thresholds, where the conditions are exactly today's.
  bool standard() const {
    return gauge1 == 93 && gauge2 == 90 && gaugeHigh == 93 && months == 4 && peakWeeks == 10 &&
           minPrice == 0 && minTurnover == 0 && !shortableOnly;
  }
};

}  // namespace quelbo
