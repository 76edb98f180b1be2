#include "import/StoreToDatabase.h"

#include <algorithm>
#include <cmath>

#include "data/Cp932.h"
#include "import/DatabaseWriter.h"
#include "import/IndexAverage.h"
#include "import/Import.h"

namespace quelbo::import {

namespace {

constexpr int kIndexAverageCode = 1004;
constexpr int kFirstListedCode = 1301;

}  // namespace

int16_t SplitPercentOf(double factor) {
  if (!(factor > 0) || factor == 1.0) return 0;
  const double percent = std::round((1.0 / factor - 1.0) * 100.0);
  return static_cast<int16_t>(std::clamp(percent, -99.0, 32767.0));
}

DatabaseReport WriteDatabaseFromStore(PriceStore& store, const std::string& root, const std::vector<int>* listCodes,
                                      const std::function<void(double)>& progress) {
  DatabaseReport report;
  std::vector<int32_t> days = store.TradingDays(kIndexAverageCode);
  report.builtIndex = days.empty();
  if (report.builtIndex) days = store.AllTradingDays();
  if (days.empty()) throw ImportError("履歴に株価がありません");
  const Calendar calendar = BuildCalendar(std::move(days));
  const int dayCount = static_cast<int>(calendar.days.size());
  int first = dayCount;
  for (const auto& bars : calendar.bars) first = std::min(first, bars.front().first);
  report.calendarFirst = calendar.days[static_cast<size_t>(calendar.bars[0].front().first)];
  report.calendarLast = calendar.days.back();

  DatabaseWriter writer(root);
  IndexAverage average(dayCount, first);
  std::vector<DailyBar> bars(static_cast<size_t>(dayCount));
  std::vector<SplitDay> splits;
  std::vector<int> written;

  store.ForEachCode(calendar.days[static_cast<size_t>(first)], [&](int code, const std::vector<StoredDay>& stored) {
    if (code == kIndexAverageCode && report.builtIndex) return;
    std::fill(bars.begin() + first, bars.end(), DailyBar{});
    splits.clear();
    // Both lists ascending: walk them side by side.
    size_t d = static_cast<size_t>(first);
    for (const StoredDay& s : stored) {
      while (d < calendar.days.size() && calendar.days[d] < s.date) ++d;
      if (d == calendar.days.size()) break;
      if (const int16_t percent = SplitPercentOf(s.split); percent != 0) {
        if (!splits.empty() && splits.back().day == static_cast<int>(d)) {
          const double both = (1.0 + splits.back().percent / 100.0) * (1.0 + percent / 100.0);
          splits.back().percent = static_cast<int16_t>(std::lround((both - 1.0) * 100.0));
        } else {
          splits.push_back({static_cast<int>(d), percent});
        }
      }
      if (calendar.days[d] != s.date || !s.traded) continue;  // not a day of the calendar
      bars[d] = DailyBar{s.open, s.high, s.low, s.close, s.volume, true};
    }
    writer.MakeBarFolders(code);
    writer.WriteAllPeriods(calendar, code, bars, splits);
    if (code != kIndexAverageCode) average.Add(bars, splits);
    written.push_back(code);
    if (progress) progress((code - 1000) / 9000.0);
  });
  if (report.builtIndex) {
    writer.MakeBarFolders(kIndexAverageCode);
    writer.WriteAllPeriods(calendar, kIndexAverageCode, average.Days(), {});
    written.insert(written.begin(), kIndexAverageCode);
  }
  report.codes = static_cast<int>(written.size());

  const std::map<int, std::string> stored = store.Names();
  std::vector<std::pair<int, std::string>> names;
  for (int code : written) {
    auto it = stored.find(code);
    if (it != stored.end() && !it->second.empty()) names.emplace_back(code, it->second);
    else if (code == kIndexAverageCode) names.emplace_back(code, Utf8ToCp932(report.builtIndex ? "全銘柄平均株価" : "平均株価"));
    else names.emplace_back(code, std::to_string(code));  // a name the screenings can show
  }
  const std::vector<std::string> index = IndexFileContents(names);
  for (int k = 0; k < 10; ++k) writer.WriteText("index" + std::to_string(k), index[static_cast<size_t>(k)]);
  writer.WriteText("date.day", CalendarText(calendar, 0));
  writer.WriteText("date.wek", CalendarText(calendar, 1));
  writer.WriteText("date.mon", CalendarText(calendar, 2));
  std::vector<int> codes;
  if (listCodes) {
    codes = *listCodes;
  } else {
    for (int code : written)
      if (code == kIndexAverageCode || code >= kFirstListedCode) codes.push_back(code);
  }
  writer.WriteText("KARAURI.TBL", CodeListText(codes));
  return report;
}

}  // namespace quelbo::import
