#include "indicators/PriceComponents.h"

#include <algorithm>
#include <utility>

#include "indicators/ArithmeticFault.h"
#include "indicators/SlotRange.h"

namespace quelbo {

void CalcRsi(float Start, float Period, Series& Out, const Series& Prices, const BarSet& bars) {
  const int period = SlotOf(Period);
  const int first = SlotOf(bars.FirstBar) + SlotOf(Start) - 1;
  const int last = SlotOf(bars.LastBar);
  if (first > last) return;
  RequireSlots(first - std::max(period, 0) >= 0 && last <= kSlots, "CalcRsi");
  for (int b = first; b <= last; ++b) {
    float up = 0;
    float down = 0;
    for (int e = b - period + 1; e <= b; ++e) {
      const float before = Prices[e - 1];
      const float now = Prices[e];
      if (before < now) up = Store(up + (now - before));
      if (before > now) down = Store(down + (before - now));
    }
    float avgUp = Store(Div(up, Period));
    if (avgUp == 0) avgUp = 0.000001f;
    const float ratio = Div(Div(down, Period), avgUp);
    Out[b] = Store(Div(100.0f, ratio + 1.0f));
  }
}

void CalcPsyLine(float Start, Series& Out, float Period, float LastSlot, const Series& Prices) {
  const int period = SlotOf(Period);
  const int start = SlotOf(Start);
  const int lastSlot = SlotOf(LastSlot);
  if (start > lastSlot - period) return;
  RequireSlots(std::min(start, start + period) >= 0 && lastSlot <= kSlots, "CalcPsyLine");
  for (int i = start; i <= lastSlot - period; ++i) {
    int count = 0;
    bool afterRise = false;
    for (int j = i + 1; j <= i + period; ++j) {
      const float before = Prices[j - 1];
      const float now = Prices[j];
      if (before < now) {
        ++count;
        afterRise = true;
      }
      if (before > now) afterRise = false;
      if (before == now && afterRise) {
        // An unchanged price right after a rise still counts as one, once.
        ++count;
        afterRise = false;
      }
    }
    Out[i + period] = Store(Div(static_cast<double>(count), static_cast<double>(Period)) * 100.0);
  }
}

void QuickSortDesc(float Count, Series& Values, SlotArray<int>& Positions) {
  const int count = SlotOf(Count);
  if (count < 1) return;
  RequireSlots(count <= kSlots, "QuickSortDesc");
  // The right part is sorted first; left parts wait on the stack. At most one entry per element.
  std::array<std::pair<int, int>, kSlots + 1> stack;
  int depth = 0;
  int lo = 1;
  int hi = count;
  for (;;) {
    int i = lo;
    int j = hi;
    // Middle index with a half going to the even neighbour; this choice decides the ranks of
    // equal values, so it must not be replaced by a plain (lo + hi) / 2.
    const int sum = lo + hi;
    int m = sum / 2;
    if (sum % 2 != 0 && m % 2 != 0) ++m;
    const float pivot = Values[m];
    for (;;) {
      while (Values[i] > pivot) ++i;
      while (pivot > Values[j]) --j;
      if (!(i < j)) break;
      std::swap(Values[i], Values[j]);
      std::swap(Positions[i], Positions[j]);
      ++i;
      --j;
    }
    if (i == j) {
      ++i;
      --j;
    }
    if (lo >= j) {
      if (i < hi) {
        lo = i;
      } else {
        if (depth == 0) return;
        --depth;
        lo = stack[depth].first;
        hi = stack[depth].second;
      }
    } else if (i < hi) {
      stack[depth++] = {lo, j};
      lo = i;
    } else {
      hi = j;
    }
  }
}

void CalcRci(float Start, Series& Out, float Period, const Series& Prices, const BarSet& bars) {
  const int period = SlotOf(Period);
  const int start = SlotOf(Start);
  const int last = SlotOf(bars.LastBar);
  if (start > last) return;
  RequireSlots(period >= 1 && period <= kSlots && start - period + 1 >= 0 && last <= kSlots, "CalcRci");
  const double p = Period;
  Series window;
  SlotArray<int> positions;
  for (int i = start; i <= last; ++i) {
    for (int j = 1; j <= period; ++j) {
      window[j] = Prices[i - period + j];
      positions[j] = j;
    }
    QuickSortDesc(Period, window, positions);
    long long d = 0;
    for (int k = 1; k <= period; ++k) {
      const long long gap = positions[k] - k;
      d += gap * gap;
    }
    const double v = -1.0 * (1.0 - Div(6.0 * static_cast<double>(d), p * (p * p - 1.0))) * 100.0;
    Out[i] = Store(v);
  }
}

void CalcRangePos(float Period, Series& Out, const Series& Highs, const Series& Lows,
                  const Series& Closes, const BarSet& bars) {
  const int period = SlotOf(Period);
  const int last = SlotOf(bars.LastBar);
  if (period > last) return;
  RequireSlots(period >= 1 && last <= kSlots, "CalcRangePos");
  for (int i = period; i <= last; ++i) {
    const int from = i - period + 1;
    float hh = Highs[from];
    for (int k = from; k <= i - 1; ++k)
      if (hh < Highs[k]) hh = Highs[k];
    float ll = hh;
    for (int k = from; k <= i - 1; ++k)
      if (ll > Lows[k]) ll = Lows[k];
    const double range = static_cast<double>(hh) - static_cast<double>(ll);
    if (range == 0) continue;
    Out[i] = Store((static_cast<double>(hh) - static_cast<double>(Closes[i])) / range * 100.0);
  }
}

}  // namespace quelbo
