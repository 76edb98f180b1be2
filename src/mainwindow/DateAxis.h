#pragma once
// Date marks of a chart: a dotted line and the month number at each quarter (weekly bars), a dotted
// line and the two-digit year at each new year.

#include <cstdint>

#include "data/BarSet.h"

namespace quelbo {

namespace platform {
class PictureBox;
}

// `dates` are yymmdd calendar entries; slot `first` is drawn at x 0, each later slot one unit to the
// right. Month numbers hang from `top`, years stand on `bottom`. Marks stop at the first empty
// entry. Leaves the line style solid and the foreground colour as the last mark set it.
void DrawDateAxis(int16_t kind, platform::PictureBox& target, const Series& dates, float top, float bottom,
                  int16_t first, int16_t last);

}  // namespace quelbo
