/*
 * Finds the lowest low in the weeks after a search week, putting each week's stored low into the
 * search week's units through the split factors met on the way. InBaseUnits works out the product
 * from scratch on each call. BaseUnits keeps the factors met so far, so it must be called in
 * increasing week order; FindLaterLow calls it that way.
 */
#include "results/LaterLow.h"

#include <algorithm>

namespace quelbo {

namespace {

bool SplitFactor(int16_t s, double& factor) {
  if (s == 0) return false;
  // A ratio of -50 gives 0.5 and one of 100 gives 2.0. A ratio of -100 or below gives a factor of
  // 0 or less, which is skipped.
  factor = 1.0 + static_cast<double>(s) / 100.0;
  return factor > 0;
}

float Scaled(float price, double factor) {
  return static_cast<float>(static_cast<double>(price) * factor);
}

}  // namespace

float InBaseUnits(float price, const SlotArray<int16_t>& splitRatio, int base, int week) {
  double factor = 0;
  for (int k = std::max(base + 1, 1); k <= week && k <= kSlots; ++k)
    if (SplitFactor(splitRatio[k], factor)) price = Scaled(price, factor);
  return price;
}

BaseUnits::BaseUnits(const SlotArray<int16_t>& splitRatio, int base)
    : split_(splitRatio), next_(std::max(base + 1, 1)) {}

float BaseUnits::operator()(float price, int week) {
  // next_ only moves forward, so each split is recorded once; calling with an earlier week adds
  // nothing and applies the factors already met.
  for (; next_ <= week && next_ <= kSlots; ++next_) {
    double factor = 0;
    if (SplitFactor(split_[next_], factor)) factors_[count_++] = factor;
  }
  // Factors are applied in the order met, with rounding to float after each, as InBaseUnits does.
  for (int i = 0; i < count_; ++i) price = Scaled(price, factors_[i]);
  return price;
}

LaterLow FindLaterLow(const Series& rawLow, const SlotArray<int16_t>& splitRatio, int lastBar, int base) {
  LaterLow r;
  const int first = base + 1;
  // The weeks after a delisted stock's last bar are empty records, not prices.
  const int last = std::min({base + kLaterWeeks, lastBar, kSlots});
  if (first < 1 || last < first) return r;
  BaseUnits units(splitRatio, base);
  r.found = true;
  r.week = first;
  r.low = units(rawLow[first], first);
  // mended reflects only the splits met up to the week holding the low.
  r.mended = units.splits() > 0;
  for (int j = first + 1; j <= last; ++j) {
    const float low = units(rawLow[j], j);
    // A strict comparison keeps the earliest week when lows are equal.
    if (low < r.low) {
      r.low = low;
      r.week = j;
      r.mended = units.splits() > 0;
    }
  }
  return r;
}

}  // namespace quelbo
