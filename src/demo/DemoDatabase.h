#pragma once
// A made-up but realistic price database in the layout the program reads: a working folder with
// "driver", the advisor pictures and a database folder "data/". Deterministic for a seed; no Qt.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/DataStore.h"
#include "import/DatabaseWriter.h"

namespace quelbo::demo {

inline constexpr const char* kIndexAverageName = "全銘柄平均株価";  // UTF-8
inline constexpr int kFirstStockCode = 1301;
inline constexpr int kLastStockCode = 9999;
inline constexpr int kMaxStocks = kLastStockCode - kFirstStockCode + 1;

// The folder cannot be written: not ours and not empty, unwritable, pictures missing, bad options.
class DemoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DemoOptions {
  int stocks = 2000;            // 1..kMaxStocks
  uint64_t seed = 1;
  int32_t endYyyymmdd = 0;      // last calendar day; 0: DefaultEndDate()
};

// The most recent Friday before today (local time), yyyymmdd.
int32_t DefaultEndDate();

// What is decided about each stock before any price is drawn. Day numbers index
// DemoPlan::calendar.days (0 = the oldest trading day).
struct DemoStockPlan {
  int code = 0;
  std::string name;             // CP932, at most 16 bytes, no padding
  int sector = 0;               // 1..9, the thousands digit of the code
  int firstDay = 0;             // listing day (0 when listed before the data starts)
  int lastDay = 0;              // last trading day (days.size() - 1 unless delisted)
  int splitDay = -1;            // first trading day after a split, or -1
  int16_t splitPercent = 0;     // ratio as the bar files record it
  int suspendFirst = -1;        // a run of whole weeks without trading, or -1
  int suspendLast = -1;
};

struct DemoPlan {
  // Every trading day and, per period, the 300 newest bars as day ranges.
  import::Calendar calendar;
  std::vector<DemoStockPlan> stocks;  // ascending code
};

// The calendar and the fate of each stock; cheap, and exactly what WriteDemoDatabase uses.
DemoPlan PlanDemoDatabase(const DemoOptions& options);

// Told that `done` of `total` steps are done (a step per stock, then the rest); called from
// the generator's threads, possibly at once.
using DemoProgress = std::function<void(int done, int total)>;

// Writes `dir`: "driver" naming dir/data/, the database, and (unless `assetsDir` is empty) the
// pictures zorvik1.gif..zorvik4.gif copied from `assetsDir`. Refuses a folder that is not empty
// unless an earlier run made it; such a folder is rebuilt. Unless `csvDir` is empty, the daily
// prices also go there as CSV files the importer reads: CODE.csv per stock, "1004.csv",
// "names.csv" and "splits.csv". Throws DemoError.
void WriteDemoDatabase(const std::filesystem::path& dir, const DemoOptions& options,
                       const std::filesystem::path& assetsDir, const std::filesystem::path& csvDir = {},
                       const DemoProgress& progress = {});

// The file that marks a folder as made here.
inline constexpr const char* kDemoMarker = ".quelbo-demo";

}  // namespace quelbo::demo
