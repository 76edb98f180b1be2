/*
 * Maps a screening kind to the result file it writes; HighZone, and any value outside the enum,
 * gets the last name.
 */
#include "screening/ScreeningKind.h"

namespace quelbo {

const char* ResultFileName(ScreeningKind kind) {
  switch (kind) {
    case ScreeningKind::ShortSearch1: return "Velkors.csv";
    case ScreeningKind::ShortSearch2: return "VelkorsK2.csv";
    case ScreeningKind::HighZone: break;
  }
  return "Velkors2.csv";
}

}  // namespace quelbo
