/*
 * Rebuilds the adjusted prices from the raw ones. Then, latest split first, it scales every bar
 * before each split slot by 1 / (1 + ratio/100), so a bar before two splits takes both factors.
 */
#include "data/SplitAdjust.h"

namespace quelbo {

void AdjustSplits(BarSet& b) {
  for (int i = 1; i <= kSlots; ++i) {
    b.Open[i] = b.RawOpen[i];
    b.High[i] = b.RawHigh[i];
    b.Low[i] = b.RawLow[i];
    b.Close[i] = b.RawClose[i];
  }
  int splits[kSlots];
  int count = 0;
  const int last = SlotOf(b.LastBar);
  for (int i = 1; i <= last && i <= kSlots; ++i)
    if (b.SplitRatio[i] != 0) splits[count++] = i;
  // Latest split first; each product is formed in double and stored back as a float.
  for (int n = count - 1; n >= 0; --n) {
    const int k = splits[n];
    const double base = 1.0 + b.SplitRatio[k] / 100.0;
    // A ratio of 100 halves all earlier prices; a base that is not positive, or NaN, skips that
    // split.
    if (!(base > 0)) continue;
    const double factor = 1.0 / base;
    for (int i = k - 1; i >= 1; --i) {
      b.Open[i] = static_cast<float>(b.Open[i] * factor);
      b.High[i] = static_cast<float>(b.High[i] * factor);
      b.Low[i] = static_cast<float>(b.Low[i] * factor);
      b.Close[i] = static_cast<float>(b.Close[i] * factor);
    }
  }
}

}  // namespace quelbo
