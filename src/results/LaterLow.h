#pragma once
// The lowest low of the weeks after a search week, as a result list shows it. Prices stored after
// a split are in the new shares' units; each later price is turned back into the search week's
// units before it is compared, so a split inside the window does not pass for a crash.

#include <cstdint>

#include "data/BarSet.h"

namespace quelbo {

inline constexpr int kLaterWeeks = 27;

// Price of week `week` (stored) in the units of week `base`: multiplied, for every split ratio s
// stored in weeks base+1..week in week order, by 1 + s/100; each product is formed in double from
// the single value and rounded to single once. A factor that is not positive is skipped, as the
// split adjustment skips it.
float InBaseUnits(float price, const SlotArray<int16_t>& splitRatio, int base, int week);

// Walks the weeks base+1..last carrying the split factors met so far, so that each week's prices
// cost one multiplication per split rather than a rescan.
class BaseUnits {
 public:
  BaseUnits(const SlotArray<int16_t>& splitRatio, int base);
  // Advances to `week` (the next week in order) and returns `price` of that week in base units.
  float operator()(float price, int week);
  // Splits met so far.
  int splits() const { return count_; }

 private:
  const SlotArray<int16_t>& split_;
  int next_;
  double factors_[kSlots];
  int count_ = 0;
};

struct LaterLow {
  bool found = false;  // false when the stock has no bar after the search week
  float low = 0;       // in the search week's units
  int week = 0;        // earliest week holding it
  bool mended = false; // a split between the search week and that week changed its units
};

// Weeks base+1 .. min(base+27, lastBar) of `rawLow`.
LaterLow FindLaterLow(const Series& rawLow, const SlotArray<int16_t>& splitRatio, int lastBar, int base);

}  // namespace quelbo
