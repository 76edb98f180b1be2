#pragma once
// Everything the windows share while the program runs. The application owns one instance and
// passes it by reference; tests build their own.

#include <cstdint>
#include <filesystem>
#include <string>

#include "data/BarSet.h"
#include "data/ScreeningKind.h"
#include "data/ScreeningSettings.h"

namespace quelbo {

// The main chart's first slot, drawn at x 0: the cursor's x is its slot minus this.
inline constexpr int kFirstChartSlot = 50;

struct SharedState {
  // Folder holding "driver", the advisor pictures and the My Fund transfer files.
  std::filesystem::path WorkDir = ".";
  // Database folder as read from "driver"; a plain prefix of every data path.
  std::string DataRoot;
  // An installed program's own folders: advisor pictures when the working folder has none, and
  // the programs it starts (from the build tree: the folder the program was built in). Empty when
  // there is none.
  std::filesystem::path InstalledDataDir, InstalledProgramsDir;

  BarSet Bars;

  // Search values.
  float CursorOffset = 0;  // cursor x on the main chart: slot - kFirstChartSlot
  float SearchBar = 0;     // weekly slot of the chosen week
  ScreeningKind SearchKind = ScreeningKind::ShortSearch1;  // one of the two short-sell searches
  int16_t SearchMonth = 0; // monthly slot of the chosen week
  ScreeningSettings Screening;  // the active profile's thresholds
  std::string ProfileName;      // the active profile's name (CP932); empty for 標準

  // The index average's series, filled by every drawing of the main chart.
  Series MarketOsc{}, MarketOsc2{}, MarketBandAvg{};

  // Working arrays of short-sell search 1; deliberately carried from stock to stock.
  Series StockVwma{}, StockBandDev{}, StockBandAvg{}, StockTurnMark{};

  // What the import dialog was given last, offered again at the next import while the program runs.
  struct ImportChoices {
    std::filesystem::path folder;  // where the last file or folder came from
    std::filesystem::path names, splits, index, list;
  } LastImport;

  // The result list loaded last.
  int32_t ResultDate = 0;
  int16_t ResultBar = -1;
};

}  // namespace quelbo
