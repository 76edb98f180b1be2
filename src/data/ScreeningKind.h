#pragma once
// The three screenings and the result file each writes. Everywhere inside the program a screening
// is this type; numbers 1..3 exist only where a user types them or a window's design keeps them.
// It lives with the data because the shared state remembers the chosen search and the database
// folder holds the result files.

#include <cstdint>

namespace quelbo {

enum class ScreeningKind : int16_t {
  ShortSearch1 = 1,  // 空売り検索①
  ShortSearch2 = 2,  // 空売り検索②
  HighZone = 3,      // 高値圏銘柄選定
};

// "空売り検索①", "空売り検索②" or "高値圏銘柄選定" (UTF-8).
const char* ScreeningCaption(ScreeningKind kind);

// "Velkors.csv", "VelkorsK2.csv" or "Velkors2.csv", in the database folder.
const char* ResultFileName(ScreeningKind kind);

}  // namespace quelbo
