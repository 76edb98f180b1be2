#pragma once
// The weekly follow-up of past candidates: for each screening and each of the last weeks of the
// calendar, the stocks that screening found at that week (as the back-test finds them, no result
// file read or written), where each trade stands now under the exit rule.
//
//   const Backtest bt = Backtest::Load(market);
//   std::vector<WatchRow> rows = WatchCandidates(bt, settings, AllScreeningKinds(), 0);
//   SortWatchRows(rows);
//
// Prices after the search week are read in its units across splits (LaterLow.h), over the weeks
// base+1 .. min(base + horizon, the stock's own last bar): a delisted stock stops at its last bar.

#include <cstdint>
#include <string>
#include <vector>

#include "backtest/Backtest.h"
#include "data/CsvText.h"

namespace quelbo {

enum class WatchStatus : int8_t { Open, Reached, Stopped };

// "継続中", "達成", "損切り" (UTF-8).
const char* WatchStatusText(WatchStatus status);

struct WatchRow {
  ScreeningKind kind = ScreeningKind::ShortSearch1;
  int slot = 0;          // search week
  int32_t date = 0;      // its date, yyyymmdd
  float code = 0;
  std::string codeText, name;  // as the result list shows them, CP932
  float close = 0;       // C, stored at the search week
  bool later = false;    // the stock has a bar after the search week
  int latestWeek = 0;    // the last week read (the search week itself without a later bar)
  int32_t latestDate = 0;
  // In the search week's units; the lowest low and highest high are those of the weeks after it.
  float latestClose = 0, lowestLow = 0, highestHigh = 0;
  double profitNow = 0, profitAtLow = 0;  // 100 (C - price) / C
  WatchStatus status = WatchStatus::Open;
  int decidedWeek = 0;    // 0 while open
  int32_t decidedDate = 0;
  // While open: how far the latest close must fall to the target and rise to the stop, in
  // percent of the latest close, and the weeks of the horizon still to come after the calendar's
  // last week.
  double toTarget = 0, toStop = 0;
  int weeksLeft = 0;
};

// The three screenings in their usual order.
const std::vector<ScreeningKind>& AllScreeningKinds();

// Rows of every kind in `kinds` (in that order) for the last `weeks` weeks of the calendar (0: the
// exit rule's horizon), week by week, each week's candidates in list order. `weeks` beyond the
// horizon is cut to it: earlier trades are over whatever happened.
std::vector<WatchRow> WatchCandidates(const Backtest& bt, const BacktestSettings& settings,
                                      const std::vector<ScreeningKind>& kinds, int weeks, int threads = 0);

// Open trades first, nearest their stop first; then reached and stopped ones, the latest decided
// first. Ties keep kind, week and list order.
void SortWatchRows(std::vector<WatchRow>& rows);

// The rows as a table: headings, then one row of UTF-8 cells each (numbers as the window shows
// them; an empty cell where a figure does not apply). `english` gives the command line's headings.
TextTable WatchRowsTable(const std::vector<WatchRow>& rows, bool english = false);

// Column indices of the table.
enum WatchColumn {
  kWatchKind, kWatchWeek, kWatchCode, kWatchName, kWatchClose, kWatchLatestDate, kWatchLatestClose,
  kWatchLowest, kWatchHighest, kWatchProfitNow, kWatchProfitAtLow, kWatchStatus, kWatchDecided,
  kWatchToTarget, kWatchToStop, kWatchWeeksLeft, kWatchColumns
};

}  // namespace quelbo
