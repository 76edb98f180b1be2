#pragma once
// A screening run: walk the code list "KARAURI.TBL", test every stock at the search week and
// write the stocks that pass to the screening's result file in the database folder.

#include <cstdint>
#include <string>
#include <vector>

#include "screening/Conditions.h"
#include "screening/ResultFile.h"

namespace quelbo {

struct SharedState;

// Told about a run as it goes; the progress windows and the command line implement it.
// Names are the raw 16 CP932 bytes of the index record.
class ScreeningProgress {
 public:
  virtual ~ScreeningProgress() = default;
  // Before the first code: the date of the search week (yyyymmdd).
  virtual void RunStarted(int32_t /*runDate*/) {}
  // A stock about to be loaded and tested; `counter` counts every code read so far, skipped ones too.
  virtual void Testing(int /*counter*/, float /*code*/, const std::string& /*name*/) {}
  // A stock that passed; `count` is its running number in the result.
  virtual void Passed(int /*count*/, float /*code*/, const std::string& /*name*/) {}
  // After every code of the list, skipped or tested.
  virtual void CodeDone(int /*counter*/) {}
};

// Stocks the run side by side tested again in list order, by why; tests read them to see that
// each way back to the order ran.
struct TestedAgain {
  int noBars = 0;       // a bar file without bars keeps the LastBar of the stock before
  int notOwnChain = 0;  // search 1 read carried arrays the stock does not write itself
  int fault = 0;        // the carried average made the stock's early band deviation fault
};

struct ScreeningResult {
  int runBar = 0;
  int32_t runDate = 0;  // yyyymmdd
  int codesRead = 0;
  std::vector<PassingStock> stocks;
  std::string filePath;  // the result file written
  TestedAgain testedAgain;
};

// Runs the screening of `kind` at state.SearchBar. First restores weekly bars and the weekly
// calendar and finds SearchMonth for the week. Leaves the last stock processed in state.Bars.
// Errors (DataError naming the path): no weekly or monthly calendar, a missing or unreadable code
// list, a code list item that is not a number or a list without any stock code, or more passing
// stocks than a result file holds (nothing written then); a result file that cannot be written
// (the old one stays as it was). SearchBar must be a slot 1..300.
// Stocks are tested on `threads` threads (0: one per core); the file, the progress reports and
// everything left in `state` are those of testing one stock after the other in list order.
ScreeningResult RunScreening(SharedState& state, ScreeningKind kind,
                             ScreeningProgress* progress = nullptr, int threads = 0);
// The same run with another condition, side by side as above (tests put faults into it).
ScreeningResult RunScreening(SharedState& state, ScreeningKind kind, ConditionFn condition,
                             ScreeningProgress* progress, int threads);
// The same run with another condition, one stock after the other (tests, and with
// ReferenceConditionOf the plain reference of the run above).
ScreeningResult RunScreening(SharedState& state, ScreeningKind kind, ConditionFn condition,
                             ScreeningProgress* progress);

// The run without its result file: the passing stocks as RunScreening would write them, one
// stock after the other.
ScreeningResult ScreenStocks(SharedState& state, ScreeningKind kind, ConditionFn condition,
                             ScreeningProgress* progress = nullptr);

// The run's own skip tests: no stored close at the run's week, 50 weeks of history or fewer,
// or an extreme price range.
bool SkipsStock(const BarSet& bars, int runBar);

// True when the stock's adjusted closes span more than a hundredfold with a top above 10000.
bool IsExtremeRange(const BarSet& bars);

// The items of a code list, each as a single-precision code. DataError when the file cannot be
// read or an item is not a number.
std::vector<float> ReadCodeList(const std::string& path);

// Progress label text: "[" counter "]" code name, in CP932 bytes (the name passes through).
std::string ProgressLabelText(int counter, float code, const std::string& name);
// yyyymmdd as "yyyy/mm/dd".
std::string SlashDateText(int32_t yyyymmdd);

}  // namespace quelbo
