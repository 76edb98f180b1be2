#pragma once
// The optimisation of the strategy lab: every combination of one or two varied settings run as a
// back-test over every week, judged by an objective, and proved on weeks it was not chosen on:
// the newer part of the weeks after a split, or walk-forward windows. A week chosen on is one
// whose trades have ended before the first week they are proved on: the choice never sees the
// prices it is proved on.

#include <functional>
#include <string>
#include <vector>

#include "backtest/Backtest.h"
#include "backtest/TradeStats.h"
#include "lab/Profile.h"

namespace quelbo {

enum class Objective { Expectancy, WinRate, ProfitFactor };

// "expectancy", "winrate", "pf"; std::invalid_argument otherwise.
Objective ParseObjective(const std::string& text);
// The objective's value of `stats`; NaN when it has none.
double ObjectiveValue(Objective objective, const TradeStats& stats);

// NAME=FROM:TO:STEP, FROM up to TO in steps (TO itself when a step lands on it).
struct SweepAxis {
  std::string name;
  std::vector<std::string> values;  // as SetProfileValue takes them
};
// std::invalid_argument for a bad text, an unknown setting, a value out of its range, or more
// than 200 values.
SweepAxis ParseSweepAxis(const std::string& text);

struct SweepOptions {
  ScreeningKind kind = ScreeningKind::ShortSearch1;
  std::vector<SweepAxis> vary;  // one or two
  Profile base;                 // the settings not varied
  Objective objective = Objective::Expectancy;
  int minTrades = 30;           // cells with fewer trades in-sample are never chosen
  double split = 0;             // 0..1: choose on the older part of the weeks
  int walkForward = 0;          // weeks: choose on every trailing window, apply to the next 13
  int threads = 0;
};

// One week of one cell, enough for TradeStatsBuilder.
struct WeekRecord {
  int candidates = 0, wins = 0, losses = 0;
  std::vector<double> returns;
};

struct SweepCell {
  std::vector<std::string> values;  // one per axis
  Profile profile;
  std::vector<WeekRecord> weeks;    // firstWeek..lastWeek
  TradeStats inSample, outOfSample;
  bool enoughTrades = false;
};

struct WalkWindow {
  int trainFrom = 0, trainTo = 0, testFrom = 0, testTo = 0;  // slots; train empty when trainTo < trainFrom
  int chosen = -1;  // cell index; -1 when no cell had enough trades (the standard is applied)
};

struct SweepResult {
  int firstWeek = 0, lastWeek = 0;
  int inFrom = 0, inTo = 0, outFrom = 0, outTo = 0;  // slots; out empty (0) without a split
  int purged = 0;  // weeks just before the out-of-sample ones left out of the choice
  std::vector<SweepCell> cells;
  int best = -1;  // the best in-sample cell with enough trades
  SweepCell standard;  // 標準 over the same weeks
  std::vector<WalkWindow> windows;
  TradeStats walkForward, walkStandard;  // joined out-of-sample record and 標準 on those weeks
};

// The weeks of one profile, as the back-test with `cells` off gives them.
std::vector<WeekRecord> RecordWeeks(const Backtest& bt, ScreeningKind kind, const BacktestSettings& settings,
                                    int threads);
TradeStats MeasureRecords(const std::vector<WeekRecord>& weeks, size_t from, size_t to);

// The weeks before the first out-of-sample week that are left out of the choice: the longest
// horizon of the cells, so that no trade chosen on runs into the weeks it is proved on.
int SweepPurgeWeeks(const SweepOptions& options);
// std::invalid_argument when the check leaves no week to choose on: a split whose older part is
// no longer than the purge, walk-forward weeks no more than it.
void CheckSweepWeeks(const SweepOptions& options, int weeks);

// `progress(done, total)` after every cell; returning false cancels (the result is then empty).
// `marksRoot` is where margin marks are read for shortable-only.
SweepResult RunSweep(const Backtest& bt, const SweepOptions& options, const std::string& marksRoot,
                     const std::function<bool(int, int)>& progress = {});

// The in-sample and out-of-sample records of every cell and 標準, and the best cell (fills inFrom
// .. outTo, purged, the cells' records and best) from the cells' weeks.
void ChooseOnSplit(SweepResult& result, const SweepOptions& options);
// The walk-forward windows of `options.walkForward` weeks over the cells' weeks, their choices and
// the joined out-of-sample record beside 標準's (fills windows, walkForward, walkStandard).
void ChooseWalkForward(SweepResult& result, const SweepOptions& options);

// The result as CSV lines (UTF-8): a header, one "cell" line per combination, the "best" and the
// "standard" lines; with walk-forward a "window" line per window, then "walk-forward" and
// "standard-on-windows".
std::string SweepCsv(const SweepResult& result, const SweepOptions& options);

}  // namespace quelbo
