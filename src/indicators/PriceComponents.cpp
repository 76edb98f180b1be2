#include "indicators/PriceComponents.h"

#include <algorithm>
#include <array>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "indicators/ArithmeticFault.h"
#include "indicators/SlotRange.h"

namespace quelbo {

namespace {

// Slots are processed in blocks whose window sums run side by side; each sum still adds its own
// terms one by one in slot order.
constexpr int kLanes = 8;
using PaddedSeries = std::array<float, kSlots + 1 + kLanes>;

}  // namespace

void CalcRsi(float Start, float Period, Series& Out, const Series& Prices, const BarSet& bars) {
  const int period = SlotOf(Period);
  const int first = SlotOf(bars.FirstBar) + SlotOf(Start) - 1;
  const int last = SlotOf(bars.LastBar);
  if (first > last) return;
  RequireSlots(first - std::max(period, 0) >= 0 && last <= kSlots, "CalcRsi");
  // What each change adds to Up and to Down. Adding 0 for the other side leaves a sum as it is
  // (the sums start at +0 and never become -0), and a sum of such terms that overflows stays
  // infinite, so checking it once at the end finds the same fault.
  PaddedSeries rise{}, fall{};
  for (int e = std::max(first - period + 1, 1); e <= last; ++e) {
    const float before = Prices[e - 1];
    const float now = Prices[e];
    if (before < now) rise[e] = now - before;
    if (before > now) fall[e] = before - now;
  }
  for (int b0 = first; b0 <= last; b0 += kLanes) {
    float up[kLanes] = {}, down[kLanes] = {};
    const int from = b0 - period + 1;
    for (int o = 0; o < period; ++o) {
      for (int l = 0; l < kLanes; ++l) {
        up[l] = up[l] + rise[from + o + l];
        down[l] = down[l] + fall[from + o + l];
      }
    }
    for (int l = 0; l < kLanes && b0 + l <= last; ++l) {
      Store(up[l]);
      Store(down[l]);
      float avgUp = Store(Div(up[l], Period));
      if (avgUp == 0) avgUp = 0.000001f;
      const float ratio = Div(Div(down[l], Period), avgUp);
      Out[b0 + l] = Store(Div(100.0f, ratio + 1.0f));
    }
  }
}

void CalcPsyLine(float Start, Series& Out, float Period, float LastSlot, const Series& Prices) {
  const int period = SlotOf(Period);
  const int start = SlotOf(Start);
  const int lastSlot = SlotOf(LastSlot);
  if (start > lastSlot - period) return;
  RequireSlots(std::min(start, start + period) >= 0 && lastSlot <= kSlots, "CalcPsyLine");
  auto store = [&](int i, int count) {
    Out[i + period] = Store(Div(static_cast<double>(count), static_cast<double>(Period)) * 100.0);
  };
  bool comparable = period >= 1;
  for (int k = start; k <= lastSlot && comparable; ++k) comparable = !std::isnan(Prices[k]);
  if (comparable) {
    // Every change is a rise, a fall or unchanged, so "after a rise" means the change before was
    // a rise: a window counts its rises plus its unchanged prices that directly follow a rise
    // inside it. Prefix counts give each window in one step.
    std::array<int, kSlots + 2> rises{}, repeats{};  // counts over changes start+1 .. j
    for (int j = start + 1; j <= lastSlot; ++j) {
      const bool rise = Prices[j - 1] < Prices[j];
      const bool repeat = j >= start + 2 && Prices[j - 1] == Prices[j] && Prices[j - 2] < Prices[j - 1];
      rises[j] = rises[j - 1] + rise;
      repeats[j] = repeats[j - 1] + repeat;
    }
    for (int i = start; i <= lastSlot - period; ++i) {
      const int end = i + period;
      store(i, rises[end] - rises[i] + repeats[end] - repeats[i + 1]);
    }
    return;
  }
  for (int i = start; i <= lastSlot - period; ++i) store(i, PsyLineCount(Prices, i, period));
}

int PsyLineCount(const Series& Prices, int i, int period) {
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
  return count;
}

void QuickSortDesc(float Count, Series& Values, SlotArray<int>& Positions) {
  const int count = SlotOf(Count);
  if (count < 1) return;
  RequireSlots(count <= kSlots, "QuickSortDesc");
  // The right part is sorted first; left parts wait on the stack. At most one entry per element.
  int stackLo[kSlots + 1], stackHi[kSlots + 1];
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
        lo = stackLo[depth];
        hi = stackHi[depth];
      }
    } else if (i < hi) {
      stackLo[depth] = lo;
      stackHi[depth++] = j;
      lo = i;
    } else {
      hi = j;
    }
  }
}

namespace {

// The nine-bar window of CalcRci moved slot by slot. For distinct prices any sort puts them in
// the same order, so the rank of each price is one more than the number of higher prices in the
// window, kept up to date as prices leave and enter. Equal prices (or a NaN) need the quicksort
// itself, whose steps decide their ranks.
class RankWindow9 {
 public:
  static constexpr int N = 9;

  RankWindow9(const Series& prices, int newest) {
    float w[N];
    float rank[N];
    for (int j = 0; j < N; ++j) w[j] = prices[newest - N + 1 + j];
    int d = 0;
    for (int j = 0; j < N; ++j) {
      int higher = 0;
      for (int k = 0; k < N; ++k) {
        higher += w[k] > w[j];
        if (k > j) equalPairs_ += w[k] == w[j];
      }
      rank[j] = static_cast<float>(higher + 1);
      d += ((j + 1) - (higher + 1)) * ((j + 1) - (higher + 1));
      nans_ += std::isnan(w[j]);
    }
    d_ = d;
    Load(w, rank);
  }

  // Moves the window on by one bar: `in` enters as the newest, the oldest leaves.
  void Advance(float in);

  // Sum of squared differences of date position and rank; false when ranks depend on the sort.
  bool Distinct(long long& d) const {
    if (equalPairs_ != 0 || nans_ != 0) return false;
    d = d_;
    return true;
  }

 private:
#if defined(__SSE2__)
  // The oldest price and its rank, then the other eight four at a time, kept in registers: a
  // window shifted through memory would stall on every reload of what was just stored.
  float oldest_, oldestRank_;
  __m128 w_[2], rank_[2];

  void Load(const float* w, const float* rank) {
    oldest_ = w[0];
    oldestRank_ = rank[0];
    w_[0] = _mm_loadu_ps(w + 1);
    w_[1] = _mm_loadu_ps(w + 5);
    rank_[0] = _mm_loadu_ps(rank + 1);
    rank_[1] = _mm_loadu_ps(rank + 5);
  }

  static int Count(__m128 mask) {
    static constexpr int kSet[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    return kSet[_mm_movemask_ps(mask)];
  }

  // (a1, a2, a3, b0): a shifted down by one lane with b's first lane coming in.
  static __m128 ShiftIn(__m128 a, __m128 b) {
    const __m128 joint = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 3, 3));  // a3 a3 b0 b0
    return _mm_shuffle_ps(a, joint, _MM_SHUFFLE(2, 0, 2, 1));
  }

  static float Sum(__m128 v) {
    const __m128 pairs = _mm_add_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1)));
  }
#else
  float w_[N], rank_[N];
  void Load(const float* w, const float* rank) {
    for (int j = 0; j < N; ++j) {
      w_[j] = w[j];
      rank_[j] = rank[j];
    }
  }
#endif
  int d_ = 0;
  int equalPairs_ = 0, nans_ = 0;
};

#if defined(__SSE2__)
inline void RankWindow9::Advance(float in) {
  const float out = oldest_;
  const __m128 o = _mm_set1_ps(out), n = _mm_set1_ps(in), one = _mm_set1_ps(1);
  int higher = 0, equalIn = 0, equalOut = 0;
  for (int h = 0; h < 2; ++h) {
    rank_[h] = _mm_sub_ps(rank_[h], _mm_and_ps(_mm_cmpgt_ps(o, w_[h]), one));
    rank_[h] = _mm_add_ps(rank_[h], _mm_and_ps(_mm_cmpgt_ps(n, w_[h]), one));
    higher += Count(_mm_cmpgt_ps(w_[h], n));
    equalIn += Count(_mm_cmpeq_ps(w_[h], n));
    equalOut += Count(_mm_cmpeq_ps(w_[h], o));
  }
  const __m128 inRank = _mm_set1_ps(static_cast<float>(higher + 1));
  oldest_ = _mm_cvtss_f32(w_[0]);
  oldestRank_ = _mm_cvtss_f32(rank_[0]);
  w_[0] = ShiftIn(w_[0], w_[1]);
  w_[1] = ShiftIn(w_[1], n);
  rank_[0] = ShiftIn(rank_[0], rank_[1]);
  rank_[1] = ShiftIn(rank_[1], inRank);
  // Whole numbers below 600 throughout: every float step is exact.
  const __m128 gap0 = _mm_sub_ps(_mm_setr_ps(2, 3, 4, 5), rank_[0]);
  const __m128 gap1 = _mm_sub_ps(_mm_setr_ps(6, 7, 8, 9), rank_[1]);
  const float first = 1 - oldestRank_;
  d_ = static_cast<int>(first * first + Sum(_mm_add_ps(_mm_mul_ps(gap0, gap0), _mm_mul_ps(gap1, gap1))));
  equalPairs_ += equalIn - equalOut;
  nans_ += std::isnan(in) - std::isnan(out);
}
#else
inline void RankWindow9::Advance(float in) {
  const float out = w_[0];
  int higher = 0, equalIn = 0, equalOut = 0, d = 0;
  for (int j = 0; j < N - 1; ++j) {
    const float v = w_[j + 1];
    const float rank = rank_[j + 1] - static_cast<float>(out > v) + static_cast<float>(in > v);
    const int gap = (j + 1) - static_cast<int>(rank);
    d += gap * gap;
    higher += v > in;
    equalIn += v == in;
    equalOut += v == out;
    rank_[j] = rank;
    w_[j] = v;
  }
  w_[N - 1] = in;
  rank_[N - 1] = static_cast<float>(higher + 1);
  d_ = d + (N - (higher + 1)) * (N - (higher + 1));
  equalPairs_ += equalIn - equalOut;
  nans_ += std::isnan(in) - std::isnan(out);
}
#endif

}  // namespace

void CalcRci(float Start, Series& Out, float Period, const Series& Prices, const BarSet& bars) {
  const int period = SlotOf(Period);
  const int start = SlotOf(Start);
  const int last = SlotOf(bars.LastBar);
  if (start > last) return;
  RequireSlots(period >= 1 && period <= kSlots && start - period + 1 >= 0 && last <= kSlots, "CalcRci");
  const double p = Period;
  const bool nine = period == RankWindow9::N;
  RankWindow9 ranks(Prices, nine ? start : RankWindow9::N);
  Series window;
  SlotArray<int> positions;
  for (int i = start; i <= last; ++i) {
    if (nine && i > start) ranks.Advance(Prices[i]);
    long long d = 0;
    if (!nine || !ranks.Distinct(d)) {
      for (int j = 1; j <= period; ++j) {
        window[j] = Prices[i - period + j];
        positions[j] = j;
      }
      QuickSortDesc(Period, window, positions);
      for (int k = 1; k <= period; ++k) {
        const long long gap = positions[k] - k;
        d += gap * gap;
      }
    }
    const double v = -1.0 * (1.0 - Div(6.0 * static_cast<double>(d), p * (p * p - 1.0))) * 100.0;
    Out[i] = Store(v);
  }
}

namespace {

// Neither a NaN nor a negative zero: the highest and lowest of any window are then plain values,
// whichever of several equal ones the scan would have kept.
bool PlainValues(const Series& s, int last) {
  for (int k = 1; k <= last; ++k)
    if (std::isnan(s[k]) || (s[k] == 0 && std::signbit(s[k]))) return false;
  return true;
}

// Slot numbers whose values never get better from front to back: the front is the highest (with
// Higher) or lowest (with Lower) of the slots pushed and not yet dropped, the earliest of equals.
// Each slot is pushed once at most.
template <class Better>
class WindowBest {
 public:
  explicit WindowBest(const Series& values) : v_(values) {}
  void Push(int k) {
    while (back_ > front_ && !Better{}(v_[slots_[back_ - 1]], v_[k])) --back_;
    slots_[back_++] = k;
  }
  void DropBefore(int k) {
    while (back_ > front_ && slots_[front_] < k) ++front_;
  }
  float Best() const { return v_[slots_[front_]]; }

 private:
  const Series& v_;
  int slots_[kSlots + 1];
  int front_ = 0, back_ = 0;
};

struct Higher {
  bool operator()(float kept, float next) const { return kept >= next; }
};
struct Lower {
  bool operator()(float kept, float next) const { return kept <= next; }
};

}  // namespace

void CalcRangePos(float Period, Series& Out, const Series& Highs, const Series& Lows,
                  const Series& Closes, const BarSet& bars) {
  const int period = SlotOf(Period);
  const int last = SlotOf(bars.LastBar);
  if (period > last) return;
  RequireSlots(period >= 1 && last <= kSlots, "CalcRangePos");
  auto write = [&](int i, float hh, float ll) {
    const double range = static_cast<double>(hh) - static_cast<double>(ll);
    if (range == 0) return;
    Out[i] = Store((static_cast<double>(hh) - static_cast<double>(Closes[i])) / range * 100.0);
  };
  if (period >= 2 && PlainValues(Highs, last) && PlainValues(Lows, last)) {
    // The same highest and lowest as the scan below, kept up to date as the window moves.
    WindowBest<Higher> high(Highs);
    WindowBest<Lower> low(Lows);
    for (int k = 1; k <= period - 2; ++k) {
      high.Push(k);
      low.Push(k);
    }
    for (int i = period; i <= last; ++i) {
      high.Push(i - 1);
      low.Push(i - 1);
      high.DropBefore(i - period + 1);
      low.DropBefore(i - period + 1);
      const float hh = high.Best();
      const float ll = std::min(hh, low.Best());
      write(i, hh, ll);
    }
    return;
  }
  for (int i = period; i <= last; ++i) {
    const int from = i - period + 1;
    float hh = Highs[from];
    for (int k = from; k <= i - 1; ++k)
      if (hh < Highs[k]) hh = Highs[k];
    float ll = hh;
    for (int k = from; k <= i - 1; ++k)
      if (ll > Lows[k]) ll = Lows[k];
    write(i, hh, ll);
  }
}

}  // namespace quelbo
