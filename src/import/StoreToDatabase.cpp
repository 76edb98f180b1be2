/*
 * Turns the rows of the history store into a price database: bar files for three periods, index
 * files, calendars and a code list. Both entry points first build the calendar with CalendarOf.
 * The full write places each code's rows on that calendar with PlaceRows, using one reused day
 * vector, writes the three periods and adds each stock into the average. The update copies bars
 * that end before the dirty day from the old database's files and rebuilds only the rest. Both
 * finish through WriteListsAndCalendars and Report. The update checks everything it needs from the
 * old database before it makes its writer, so a false return leaves nothing written.
 */
#include "import/StoreToDatabase.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "data/BarSet.h"
#include "data/Cp932.h"
#include "data/DataError.h"
#include "data/DataStore.h"
#include "import/DatabaseWriter.h"
#include "import/IndexAverage.h"
#include "import/Import.h"

namespace quelbo::import {

namespace {

// The calendar one write uses, and whether the index average has to be built because the store
// holds no trading days for it.
struct StoreCalendar {
  Calendar calendar;
  bool builtIndex = false;
  int first = 0;  // the oldest calendar day any bar of the three periods holds
};

StoreCalendar CalendarOf(PriceStore& store) {
  StoreCalendar c;
  std::vector<int32_t> days = store.TradingDays(kIndexAverageCode);
  // With no days for the index average, the calendar is every day any stock traded, and the
  // average is built later from the stocks.
  c.builtIndex = days.empty();
  if (c.builtIndex) days = store.AllTradingDays();
  // An empty store gives no calendar at all, so the import stops here.
  if (days.empty()) throw ImportError("履歴に株価がありません");
  c.calendar = BuildCalendar(std::move(days));
  // Starts at the day count so the minimum over the three periods' first bars is the lowest day
  // index; front() expects each period to hold at least one bar.
  c.first = static_cast<int>(c.calendar.days.size());
  for (const auto& bars : c.calendar.bars) c.first = std::min(c.first, bars.front().first);
  return c;
}

// Stored rows (ascending) onto calendar days: traded days into `bars`, splits into `splits` on
// the first calendar day at or after their date. Both lists ascending: walked side by side.
void PlaceRows(const Calendar& calendar, const std::vector<StoredDay>& stored, std::vector<DailyBar>& bars,
               std::vector<SplitDay>& splits) {
  // Splits are rebuilt on each call; bars are not cleared here, and the caller resets the span it
  // rewrites.
  splits.clear();
  // Starts at the first calendar day not before the oldest row, so the walk does not scan the
  // calendar from day 0.
  size_t d = stored.empty() ? 0 : static_cast<size_t>(
      std::lower_bound(calendar.days.begin(), calendar.days.end(), stored.front().date) - calendar.days.begin());
  for (const StoredDay& s : stored) {
    while (d < calendar.days.size() && calendar.days[d] < s.date) ++d;
    // Rows dated after the last calendar day are dropped, their splits with them.
    if (d == calendar.days.size()) break;
    if (const int16_t percent = SplitPercentOf(s.split); percent != 0) {
      // Splits that land on the same calendar day are merged into one with CombinedSplit, for
      // example a split on a non-calendar date moved forward onto a day that has its own split.
      if (!splits.empty() && splits.back().day == static_cast<int>(d)) {
        splits.back().percent = CombinedSplit(splits.back().percent, percent);
      } else {
        splits.push_back({static_cast<int>(d), percent});
      }
    }
    // A split on a date missing from the calendar was still placed above; only the bar is skipped.
    if (calendar.days[d] != s.date || !s.traded) continue;  // not a day of the calendar
    bars[d] = DailyBar{s.open, s.high, s.low, s.close, s.volume, true};
  }
}

// Index files, calendars and the code list of the securities in `written` (ascending, 1004 first
// when present).
void WriteListsAndCalendars(const DatabaseWriter& writer, PriceStore& store, const Calendar& calendar,
                            const std::vector<int>& written, bool builtIndex, const std::vector<int>* listCodes) {
  const std::map<int, std::string> stored = store.Names();
  std::vector<std::pair<int, std::string>> names;
  for (int code : written) {
    auto it = stored.find(code);
    // A missing or empty stored name becomes a generated name for the index average, which differs
    // when the average was built, and the code number for anything else.
    if (it != stored.end() && !it->second.empty()) names.emplace_back(code, it->second);
    else if (code == kIndexAverageCode) names.emplace_back(code, Utf8ToCp932(builtIndex ? "全銘柄平均株価" : "平均株価"));
    else names.emplace_back(code, std::to_string(code));  // a name the screenings can show
  }
  const std::vector<std::string> index = IndexFileContents(names);
  // IndexFileContents has to return at least ten texts, one for each of index0 to index9.
  for (int k = 0; k < 10; ++k) writer.WriteText("index" + std::to_string(k), index[static_cast<size_t>(k)]);
  // Calendar periods 0, 1 and 2 go to date.day, date.wek and date.mon, the same order as
  // kPeriodKinds.
  writer.WriteText("date.day", CalendarText(calendar, 0));
  writer.WriteText("date.wek", CalendarText(calendar, 1));
  writer.WriteText("date.mon", CalendarText(calendar, 2));
  std::vector<int> codes;
  if (listCodes) {
    // A given list is written as it stands, without filtering.
    codes = *listCodes;
  } else {
    // Without a list, only the index average and the codes IsStockCode accepts are listed, in the
    // order of `written`.
    for (int code : written)
      if (code == kIndexAverageCode || IsStockCode(static_cast<float>(code))) codes.push_back(code);
  }
  writer.WriteText("KARAURI.TBL", CodeListText(codes));
}

void Report(const StoreCalendar& c, int codes, DatabaseReport& report) {
  report.builtIndex = c.builtIndex;
  report.codes = codes;
  // The first date is the start of the first daily bar, which can come after calendar.days[0].
  report.calendarFirst = c.calendar.days[static_cast<size_t>(c.calendar.bars[0].front().first)];
  report.calendarLast = c.calendar.days.back();
}

// Maps the period index p of the loops to the period kind of the bar files.
constexpr int16_t kPeriodKinds[3] = {kDaily, kWeekly, kMonthly};

}  // namespace

DatabaseReport WriteDatabaseFromStore(PriceStore& store, const std::string& root, const std::vector<int>* listCodes,
                                      const std::function<void(double)>& progress) {
  const StoreCalendar sc = CalendarOf(store);
  const Calendar& calendar = sc.calendar;
  const int dayCount = static_cast<int>(calendar.days.size());
  DatabaseWriter writer(root);
  IndexAverage average(dayCount, sc.first);
  std::vector<DailyBar> bars(static_cast<size_t>(dayCount));
  std::vector<SplitDay> splits;
  std::vector<int> written;

  // Rows are requested from the window start, the oldest day any bar covers.
  store.ForEachCode(calendar.days[static_cast<size_t>(sc.first)], [&](int code, const std::vector<StoredDay>& stored) {
    // With a built average, stored rows under the index code are skipped so they cannot clash with
    // the average written below.
    if (code == kIndexAverageCode && sc.builtIndex) return;
    // Only the span from the window start is reset between codes. PlaceRows writes traded days
    // only, so without this reset the previous code's bars would stay on days this code did not
    // trade.
    std::fill(bars.begin() + sc.first, bars.end(), DailyBar{});
    PlaceRows(calendar, stored, bars, splits);
    writer.MakeBarFolders(code);
    writer.WriteAllPeriods(calendar, code, bars, splits);
    // The index is not averaged into itself.
    if (code != kIndexAverageCode) average.Add(bars, splits);
    written.push_back(code);
    // Progress follows the code number, not the count of codes: code 5500 gives (5500 - 1000) /
    // 9000 = 0.5.
    if (progress) progress((code - 1000) / 9000.0);
  });
  // The built average carries no splits and is written only after every stock has been added.
  if (sc.builtIndex) {
    writer.MakeBarFolders(kIndexAverageCode);
    writer.WriteAllPeriods(calendar, kIndexAverageCode, average.Days(), {});
    // Placed in front so `written` stays ascending with 1004 first.
    written.insert(written.begin(), kIndexAverageCode);
  }
  WriteListsAndCalendars(writer, store, calendar, written, sc.builtIndex, listCodes);
  DatabaseReport report;
  Report(sc, static_cast<int>(written.size()), report);
  report.files = writer.Written();
  return report;
}

bool UpdateDatabaseFromStore(PriceStore& store, const std::string& root, const std::string& oldRoot, int32_t dirtyFrom,
                             const std::vector<int>* listCodes, const std::function<void(double)>& progress,
                             DatabaseReport& report) {
  const StoreCalendar sc = CalendarOf(store);
  // The built average chains over every stock from the window's start: always in full.
  if (sc.builtIndex) return false;
  const Calendar& calendar = sc.calendar;
  const std::vector<int32_t>& days = calendar.days;
  // A dirtyFrom of 0 puts `dirty` past the last day, so every bar counts as unchanged. Otherwise
  // `dirty` is the index of the first calendar day on or after dirtyFrom.
  const size_t dirty = dirtyFrom == 0 ? days.size()
                                      : static_cast<size_t>(std::lower_bound(days.begin(), days.end(), dirtyFrom) - days.begin());

  // Per period: the first bar to rebuild, and for each bar before it its slot in the old files.
  size_t fromBar[3];
  std::vector<int> oldSlot[3];
  int32_t rebuildFrom = INT32_MAX;
  for (int p = 0; p < 3; ++p) {
    const std::vector<BarRange>& ranges = calendar.bars[p];
    fromBar[p] = 0;
    while (fromBar[p] < ranges.size() && static_cast<size_t>(ranges[fromBar[p]].last) < dirty) ++fromBar[p];
    // The earliest date any period rebuilds from; it stays INT32_MAX when no period has anything
    // to rebuild.
    if (fromBar[p] < ranges.size()) rebuildFrom = std::min(rebuildFrom, days[static_cast<size_t>(ranges[fromBar[p]].first)]);
    BarSet old;
    old.PeriodKind = kPeriodKinds[p];
    try {
      // An old calendar that cannot be read means the update cannot proceed; nothing has been
      // written yet.
      LoadCalendar(oldRoot, old);
    } catch (const DataError&) {
      return false;
    }
    std::map<int32_t, int> slotOfKey;
    // Maps each filled old slot (1 to kSlots) by its RawDate; a RawDate of 0 marks an empty slot.
    for (int i = 1; i <= kSlots; ++i)
      if (old.RawDate[i] != 0) slotOfKey.emplace(static_cast<int32_t>(old.RawDate[i]), i);
    for (size_t i = 0; i < fromBar[p]; ++i) {
      const BarRange& r = ranges[i];
      // Old slots are matched by the date modulo 1000000 (20240315 gives 240315). The date is a
      // bar's last day for the daily and weekly periods and its first day for the monthly one.
      auto it = slotOfKey.find(days[static_cast<size_t>(p == 2 ? r.first : r.last)] % 1000000);
      // A kept bar with no matching slot means the calendars differ, so the update is abandoned.
      if (it == slotOfKey.end()) return false;
      oldSlot[p].push_back(it->second);
    }
  }

  DatabaseWriter writer(root);
  std::vector<DailyBar> bars(days.size());
  std::vector<SplitDay> splits;
  std::vector<BarRecord> records;
  std::vector<int> written;
  const std::vector<int> codes = store.StoredCodes();
  const int32_t windowStart = days[static_cast<size_t>(sc.first)];
  for (size_t k = 0; k < codes.size(); ++k) {
    const int code = codes[k];
    if (!store.HasRowsFrom(code, windowStart)) continue;  // as the full write, which sees no row
    std::vector<StoredDay> stored;
    // When nothing is dirty, no rows are read and every bar comes from the old files.
    if (rebuildFrom != INT32_MAX) stored = store.HistoryForBarsFrom(code, rebuildFrom);
    // The rows can start before rebuildFrom, so the reset begins at whichever is earlier. With no
    // rows and nothing dirty, clearFrom is INT32_MAX, lower_bound returns the end, and nothing is
    // reset.
    const int32_t clearFrom = stored.empty() ? rebuildFrom : std::min(rebuildFrom, stored.front().date);
    std::fill(bars.begin() + (std::lower_bound(days.begin(), days.end(), clearFrom) - days.begin()), bars.end(), DailyBar{});
    PlaceRows(calendar, stored, bars, splits);
    writer.MakeBarFolders(code);
    for (int p = 0; p < 3; ++p) {
      const std::vector<BarRecord> old = ReadBarRecords(BarFilePath(oldRoot, static_cast<float>(code), kPeriodKinds[p]));
      records.assign(kSlots, BarRecord{});
      // Bars fill the end of the kSlots records, leaving the first `lead` empty: with 2000 slots
      // and 1500 bars, bar 0 goes to record 500.
      const size_t lead = static_cast<size_t>(kSlots) - calendar.bars[p].size();
      // Old slots are 1-based, hence the -1.
      for (size_t i = 0; i < fromBar[p]; ++i) records[lead + i] = old[static_cast<size_t>(oldSlot[p][i] - 1)];
      // The bars from fromBar[p] on are filled from the day bars and splits placed above.
      FillPeriodBars(calendar, p, bars, splits, fromBar[p], records);
      writer.WriteBars(code, kPeriodKinds[p], records);
    }
    written.push_back(code);
    // Here progress follows the count of stored codes, unlike the full write.
    if (progress) progress(static_cast<double>(k + 1) / static_cast<double>(codes.size()));
  }
  // A built average never gets this far, so builtIndex is false.
  WriteListsAndCalendars(writer, store, calendar, written, false, listCodes);
  Report(sc, static_cast<int>(written.size()), report);
  report.files = writer.Written();
  return true;
}

}  // namespace quelbo::import
