// The import's round trip: bytes as one stock's daily CSV, through the reader, the calendars and
// the bar aggregation, written by the database writer, and read back by the loader as a window
// and a screening read them. What the reader accepts, the database must give back unchanged: the
// calendar dates and, for every bar, its prices, volume and split.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "data/BarSet.h"
#include "data/DataError.h"
#include "data/DataStore.h"
#include "import/CsvReader.h"
#include "import/DatabaseWriter.h"
#include "import/StoreToDatabase.h"

namespace {

using namespace quelbo;
using namespace quelbo::import;

constexpr int kCode = 1301;

// As the history store keeps them: the last row of a date wins, a factor marks a split.
struct Collect : CsvSink {
  std::map<int32_t, PriceRow> rows;
  void Price(const PriceRow& r) override {
    PriceRow& kept = rows[r.date];
    const double factor = r.factor != 0 ? r.factor : kept.factor;
    kept = r;
    kept.factor = factor;
  }
  void Name(const NameRow&) override {}
  void Split(const SplitRow&) override {}
  void Refused(long, const std::string&) override {}
  void SkippedCode(std::string_view) override {}
};

bool SameRecord(const BarRecord& a, const BarRecord& b) {
  return std::memcmp(&a.open, &b.open, 4) == 0 && std::memcmp(&a.high, &b.high, 4) == 0 &&
         std::memcmp(&a.low, &b.low, 4) == 0 && std::memcmp(&a.close, &b.close, 4) == 0 &&
         std::memcmp(&a.volume, &b.volume, 8) == 0 && a.split == b.split;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CsvRequest request;
  request.fileName = "1301.csv";
  request.fixedCode = kCode;
  request.wantKind = true;
  request.today = 20301231;
  Collect rows;
  try {
    ReadCsv(std::string_view(reinterpret_cast<const char*>(data), size), request, rows);
  } catch (const CsvError&) {
    return 0;
  }
  if (rows.rows.empty()) return 0;

  std::vector<int32_t> dates;
  for (const auto& [date, row] : rows.rows) dates.push_back(date);
  const Calendar calendar = BuildCalendar(dates);
  std::vector<DailyBar> days(dates.size());
  std::vector<SplitDay> splits;
  for (size_t d = 0; d < dates.size(); ++d) {
    const PriceRow& r = rows.rows[dates[d]];
    if (r.traded) days[d] = DailyBar{r.open, r.high, r.low, r.close, r.volume, true};
    if (const int16_t percent = SplitPercentOf(r.factor); percent != 0)
      splits.push_back({static_cast<int>(d), percent});
  }

  static const std::string root = [] {
    std::filesystem::create_directories(fuzz::Folder() / "db");
    return fuzz::Root() + "db/";
  }();
  DatabaseWriter writer(root);
  writer.MakeBarFolders(kCode);
  static constexpr int16_t kKinds[3] = {kDaily, kWeekly, kMonthly};
  for (int p = 0; p < 3; ++p) {
    std::vector<BarRecord> records;
    FillPeriodBars(calendar, p, days, splits, 0, records);
    writer.WriteBars(kCode, kKinds[p], records);
    writer.WriteText(CalendarFileName(kKinds[p]), CalendarText(calendar, p));

    const std::vector<BarRecord> back = ReadBarRecords(BarFilePath(root, kCode, kKinds[p]));
    for (int i = 0; i < kSlots; ++i)
      if (!SameRecord(records[static_cast<size_t>(i)], back[static_cast<size_t>(i)])) __builtin_trap();

    static BarSet bars;
    bars = BarSet{};
    bars.PeriodKind = kKinds[p];
    bars.CurrentCode = kCode;
    try {
      LoadCalendar(root, bars);
    } catch (const DataError&) {
      __builtin_trap();  // a calendar with a date is always readable
    }
    LoadBars(root, bars);

    const std::vector<BarRange>& ranges = calendar.bars[p];
    const int lead = kSlots - static_cast<int>(ranges.size());
    for (int k = 0; k < static_cast<int>(ranges.size()); ++k) {
      const BarRange& r = ranges[static_cast<size_t>(k)];
      const int32_t date = dates[static_cast<size_t>(p == 2 ? r.first : r.last)];
      if (bars.BarDate[lead + k + 1] != date) __builtin_trap();
    }
    int last = 0;
    for (int i = 1; i <= kSlots; ++i) {
      const BarRecord& r = records[static_cast<size_t>(i - 1)];
      if (r.open != 0 && r.high != 0) last = i;
    }
    if (last != 0 && bars.LastBar != static_cast<float>(last)) __builtin_trap();
    for (int i = 1; i <= kSlots; ++i) {
      const BarRecord& r = records[static_cast<size_t>(i - 1)];
      if (bars.SplitRatio[i] != r.split) __builtin_trap();
      if (r.open == 0) continue;  // gap-filled from the bar before
      if (bars.RawOpen[i] != r.open || bars.RawHigh[i] != r.high || bars.RawLow[i] != r.low ||
          bars.RawClose[i] != r.close)
        __builtin_trap();
      // The loader keeps tenths of a share and takes no volume as one share.
      const double volume = RoundVolume(r.volume);
      if (bars.Volume[i] != (volume == 0 ? 1 : volume)) __builtin_trap();
    }
  }
  return 0;
}
