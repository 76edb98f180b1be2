// The import's round trip: bytes as one stock's daily CSV, through the reader, the calendars and
// the bar aggregation, written by the database writer, and read back by the loader as a window
// and a screening read them. What the reader accepts, the database must give back unchanged: the
// calendar dates and, for every bar, its prices, volume and split. Without splits every loaded bar
// is also checked against the rows themselves: a week or month holds the days of one calendar
// week or month, opens with its first traded day, closes with its last, its high is the highest
// of its days and its volume their sum.

#include <algorithm>
#include <chrono>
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

// Days since 1970-01-01 of a yyyymmdd date.
int DayNumber(int32_t date) {
  using namespace std::chrono;
  const year_month_day ymd{year{date / 10000}, month{static_cast<unsigned>(date / 100 % 100)},
                           day{static_cast<unsigned>(date % 100)}};
  return static_cast<int>(sys_days(ymd).time_since_epoch().count());
}

// The calendar week (Monday to Sunday) or month of a date.
int PeriodOf(int period, int32_t date) {
  if (period == 0) return date;
  if (period == 2) return date / 100;
  const int fromMonday = DayNumber(date) + 3;  // 1970-01-01 was a Thursday
  return fromMonday >= 0 ? fromMonday / 7 : -((6 - fromMonday) / 7);
}

// A bar made from `rows` alone (no splits): what the loader must give for it.
struct ExpectedBar {
  bool traded = false;
  float open = 0, high = 0, low = 0, close = 0;
  double volume = 0;
};

ExpectedBar FromRows(const std::vector<DailyBar>& days, int first, int last) {
  ExpectedBar e;
  double o = 0, c = 0, h = 0, l = 0;
  for (int d = first; d <= last; ++d) {
    const DailyBar& b = days[static_cast<size_t>(d)];
    if (!b.traded) continue;
    if (!e.traded) o = b.open, h = b.high, l = b.low;
    e.traded = true;
    h = std::max(h, b.high);
    l = std::min(l, b.low);
    c = b.close;
    e.volume += b.volume;
  }
  // A bar's range holds its own open and close whatever the rows say of highs and lows.
  e.open = static_cast<float>(o);
  e.high = static_cast<float>(std::max({h, o, c}));
  e.low = static_cast<float>(std::min({l, o, c}));
  e.close = static_cast<float>(c);
  return e;
}

// Slot i of the loaded bars holds these prices, and the volume as the loader keeps it: tenths of
// a share, no volume as one share.
bool Holds(const BarSet& b, int i, float open, float high, float low, float close, double volume) {
  const double kept = RoundVolume(volume);
  return b.RawOpen[i] == open && b.RawHigh[i] == high && b.RawLow[i] == low && b.RawClose[i] == close &&
         b.Volume[i] == (kept == 0 ? 1 : kept);
}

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
    // The bars cover the newest days without gap, each one week or month, the last day last.
    if (ranges.empty() || ranges.back().last != static_cast<int>(dates.size()) - 1) __builtin_trap();
    for (size_t k = 0; k < ranges.size(); ++k) {
      const BarRange& r = ranges[k];
      if (r.first > r.last) __builtin_trap();
      if (k > 0 && ranges[k - 1].last + 1 != r.first) __builtin_trap();
      if (PeriodOf(p, dates[static_cast<size_t>(r.first)]) != PeriodOf(p, dates[static_cast<size_t>(r.last)]))
        __builtin_trap();
      if (r.first > 0 && PeriodOf(p, dates[static_cast<size_t>(r.first - 1)]) ==
                             PeriodOf(p, dates[static_cast<size_t>(r.first)]))
        __builtin_trap();
    }
    if (splits.empty()) {
      for (size_t k = 0; k < ranges.size(); ++k) {
        const int i = lead + static_cast<int>(k) + 1;
        const ExpectedBar e = FromRows(days, ranges[k].first, ranges[k].last);
        if (!e.traded) {
          if (records[static_cast<size_t>(i - 1)].open != 0 || records[static_cast<size_t>(i - 1)].high != 0)
            __builtin_trap();
          continue;
        }
        if (e.open == 0) continue;  // gap-filled from the bar before
        if (!Holds(bars, i, e.open, e.high, e.low, e.close, e.volume)) __builtin_trap();
      }
    }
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
      if (!Holds(bars, i, r.open, r.high, r.low, r.close, r.volume)) __builtin_trap();
    }
  }
  return 0;
}
