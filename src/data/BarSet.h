#pragma once
// The bars of one security and the calendar of one period, slots 1..300 (slot 0 unused).

#include <array>
#include <cstdint>

namespace quelbo {

inline constexpr int kSlots = 300;

template <class T>
using SlotArray = std::array<T, kSlots + 1>;

// Every indicator series: single precision, slots 1..300, owned by the caller.
using Series = SlotArray<float>;

enum PeriodKinds : int16_t { kDaily = 1, kWeekly = 2, kMonthly = 3 };

struct BarSet {
  float CurrentCode = 0;
  int16_t PeriodKind = kWeekly;

  // As stored in the bar file, after gap filling.
  Series RawOpen{}, RawHigh{}, RawLow{}, RawClose{};
  SlotArray<double> Volume{};
  SlotArray<int16_t> SplitRatio{};

  // Split-adjusted copies of the raw prices.
  Series Open{}, High{}, Low{}, Close{};

  // Calendar of the period loaded last (not necessarily the period of the bars).
  Series RawDate{};             // yymmdd as stored
  SlotArray<int32_t> BarDate{}; // yyyymmdd

  float LastBar = 0;    // whole number; kept when a file holds no bar at all
  float FirstBar = 301; // first slot with a nonzero close, 301 when none
};

// Slot bounds are carried as floats; loops want them as ints.
inline int SlotOf(float v) { return static_cast<int>(v); }

}  // namespace quelbo
