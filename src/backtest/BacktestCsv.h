#pragma once
// A back-test as CSV text (UTF-8, LF): one line per week, a line per judgment row, the summary
// line; and the candidates of every week with their result-list cells and outcome. The command
// line's CSV has English headings; the window's tables (and their export) Japanese ones.

#include <string>
#include <vector>

#include "backtest/Backtest.h"
#include "backtest/TradeStats.h"

namespace quelbo {

// "slot,date,row,candidates,wins,losses,open,win_rate_pct,median_profit_pct,mean_profit_pct"
std::string WeekCsvHeader();
// 123,2008/04/25,11,5,2,1,2,66.67,8.31,7.95 (rates and profits empty when there is nothing to
// take them over: no trade decided, no later low).
std::string WeekCsvLine(const BacktestWeek& week);
// The same columns for a total: `label` in the slot column, `row` (or empty) in the row column.
std::string TotalCsvLine(const std::string& label, const std::string& row, const Summary& summary);

// Weeks, then "row" lines for each judgment row that occurs, then the "all" line. With `stats`
// every line goes on with the exit rule's record (StatsCsvHeader), and "year" lines (the year in
// the date column) come before the "all" line.
std::string BacktestCsv(const BacktestRun& run, bool stats = false);

// "trades,decided_win_rate,wilson_low,wilson_high,expectancy_pct,profit_factor,equity,max_drawdown_pct"
std::string StatsCsvHeader();
std::string StatsCsvFields(const TradeStats& stats);

// Every candidate: slot, date, judgment row, the eight cells of its result-list row, outcome,
// the week that decided it (its date), best profit in percent. With `stats` also the exit rule's
// net return in percent (empty while unrealised), the weeks held and the adverse excursion.
std::string BacktestDetailCsv(const BacktestRun& run, bool stats = false);

// The window's tables, as its grids show them and its export writes them: the Japanese headings,
// then one row of UTF-8 cells each; a figure with nothing to take it over is an empty cell.
using BacktestTable = std::vector<std::vector<std::string>>;
// One row per week: week, date, judgment row and its label, counts, win rate, best profits.
BacktestTable BacktestWeekTable(const BacktestRun& run);
// One row per judgment row that occurs (with its number of weeks), then the whole ("全体").
BacktestTable BacktestRowTable(const BacktestRun& run);
// Columns of both tables from the count of candidates on.
inline constexpr int kWeekTableCountsCol = 4;
inline constexpr int kRowTableCountsCol = 3;
// The week table, an empty line, the row table: the window's export.
std::string BacktestTablesCsv(const BacktestRun& run);

// CSV text as a file holds it: CP932, CR LF.
std::string CsvFileBytes(const std::string& utf8Lines);

// Numbers of the lines: fixed decimals, point as separator whatever the locale; NaN is empty.
std::string FixedText(double v, int decimals);

}  // namespace quelbo
