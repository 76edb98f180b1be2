#pragma once
// Periods and starts come in as floats; a combination that would read or write outside slots
// 0..300 is a caller's mistake, reported before anything is written.

#include <stdexcept>
#include <string>

#include "data/BarSet.h"

namespace quelbo {

inline void RequireSlots(bool inside, const char* routine) {
  if (!inside) throw std::out_of_range(std::string(routine) + ": arguments reach outside slots 0..300");
}

}  // namespace quelbo
