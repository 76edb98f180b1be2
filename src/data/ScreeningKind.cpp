/*
 * Maps each screening to its window caption and its result file name.
 */
#include "data/ScreeningKind.h"

namespace quelbo {

const char* ScreeningCaption(ScreeningKind kind) {
  switch (kind) {
    case ScreeningKind::ShortSearch1: return "空売り検索①";
    case ScreeningKind::ShortSearch2: return "空売り検索②";
    // HighZone breaks out to the shared return, so any value outside the three named also gets the
    // high-zone text.
    case ScreeningKind::HighZone: break;
  }
  return "高値圏銘柄選定";
}

const char* ResultFileName(ScreeningKind kind) {
  switch (kind) {
    case ScreeningKind::ShortSearch1: return "Velkors.csv";
    case ScreeningKind::ShortSearch2: return "VelkorsK2.csv";
    case ScreeningKind::HighZone: break;
  }
  return "Velkors2.csv";
}

}  // namespace quelbo
