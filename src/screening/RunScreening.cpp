#include "screening/RunScreening.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "data/DatabaseLock.h"
#include "data/DataError.h"
#include "data/DataStore.h"
#include "data/FileIo.h"
#include "data/FormatMask.h"
#include "data/NumberText.h"
#include "data/SharedState.h"
#include "data/SplitAdjust.h"
#include "screening/ParallelRun.h"

namespace quelbo {

namespace {

constexpr int kMinHistory = 50;          // weeks before the search week a stock must exceed

// Ten thousand codes with separators take well under a megabyte.
constexpr size_t kCodeListLimit = 16 * 1024 * 1024;

bool IsListedStockCode(float c) { return IsStockCode(c) && c <= 9999; }

}  // namespace

bool IsExtremeRange(const BarSet& b) {
  const int first = SlotOf(b.FirstBar);
  if (first < 1 || first > kSlots) return false;  // no bar at all
  float hi = b.Close[first];
  float lo = hi;
  const int last = SlotOf(b.LastBar);
  for (int i = first + 1; i <= last; ++i) {
    if (b.Close[i] == 0) continue;
    if (b.Close[i] > hi) hi = b.Close[i];
    if (b.Close[i] < lo) lo = b.Close[i];
  }
  const float lo100 = lo * 100.0f;
  return hi > 10000 && hi > lo100;
}

std::vector<float> ReadCodeList(const std::string& path) {
  const std::string text = ReadFileWhole(path, kCodeListLimit, "code list");
  std::vector<float> codes;
  for (std::string_view item : ListItems(text)) {
    // from_chars: the decimal point does not follow the locale; no '+' of its own.
    const char* first = item.data() + (item.front() == '+' && item.size() > 1 && item[1] != '-' ? 1 : 0);
    const char* last = item.data() + item.size();
    double v = 0;
    const auto r = std::from_chars(first, last, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v) || std::fabs(v) > 3.0e38)
      throw DataError(path, "item " + std::to_string(codes.size() + 1) + " is not a stock code: " +
                                QuotedExcerpt(item));
    codes.push_back(static_cast<float>(v));
  }
  return codes;
}

std::string SlashDateText(int32_t d) { return FormatMask(d, "0000/00/00"); }

std::string ProgressLabelText(int counter, float code, const std::string& name) {
  return "[" + std::to_string(counter) + "]" + ShortestText(code) + name;
}

bool SkipsStock(const BarSet& bars, int runBar) {
  return bars.RawClose[runBar] <= 0 || static_cast<float>(runBar) - bars.FirstBar <= kMinHistory ||
         IsExtremeRange(bars);
}

namespace {

// Weekly bars and calendar, the search month, the week, the code list: all read before any stock,
// so a bad list leaves the result file alone.
ScreeningResult StartRun(SharedState& state, ScreeningKind kind, std::vector<float>& codes) {
  const float searchBar = state.SearchBar;
  if (!(searchBar >= 1 && searchBar <= kSlots))
    throw std::invalid_argument("the search week must be a slot from 1 to 300");
  BarSet& bars = state.Bars;

  // A chart window may have left daily or monthly bars behind.
  bars.PeriodKind = kWeekly;
  LoadCalendar(state.DataRoot, bars);
  FindSearchMonth(state);

  ScreeningResult result;
  // The week written is the week tested, even if the cursor has moved since the start.
  result.runBar = static_cast<int>(std::nearbyint(searchBar));
  result.runDate = bars.BarDate[result.runBar];
  result.filePath = state.DataRoot + ResultFileName(kind);
  const std::string codeListPath = state.DataRoot + "KARAURI.TBL";
  codes = ReadCodeList(codeListPath);
  if (std::none_of(codes.begin(), codes.end(), IsListedStockCode))
    throw DataError(codeListPath, "holds no stock code (1301 to 9999)");
  return result;
}

// The run in list order, one stock after the other.
void TestCodesInOrder(SharedState& state, ConditionFn condition, const std::vector<float>& codes,
                      ScreeningResult& result, ScreeningProgress* progress) {
  BarSet& bars = state.Bars;
  const int runBar = result.runBar;
  std::string name;
  for (float code : codes) {
    const int counter = ++result.codesRead;
    bars.CurrentCode = code;
    if (IsStockCode(code) && LookupStockName(state.DataRoot, code, name)) {
      if (progress) progress->Testing(counter, code, name);
      LoadBars(state.DataRoot, bars);
      AdjustSplits(bars);
      if (!SkipsStock(bars, runBar)) {
        int16_t passFlag = 0;
        condition(passFlag, state);
        if (passFlag == 1) {
          result.stocks.push_back(PassingStock{static_cast<int16_t>(std::nearbyint(code)), name,
                                               bars.RawClose[runBar]});
          if (progress) progress->Passed(static_cast<int>(result.stocks.size()), code, name);
        }
      }
    }
    if (progress) progress->CodeDone(counter);
  }
}

// Without index files every stock reads as unknown; an empty result would hide that.
void RefuseUnknownStocks(const SharedState& state, const std::vector<float>& codes,
                         const ScreeningResult& result) {
  if (!result.stocks.empty()) return;
  std::string name;
  for (float code : codes)
    if (IsStockCode(code) && LookupStockName(state.DataRoot, code, name)) return;
  const float first = *std::find_if(codes.begin(), codes.end(), IsListedStockCode);
  IndexLocation where;
  IndexLocationOf(state.DataRoot, first, where);
  throw DataError(where.path, "no stock of the code list has a name record in the index files");
}

}  // namespace

ScreeningResult RunScreening(SharedState& state, ScreeningKind kind, ScreeningProgress* progress,
                             int threads) {
  return RunScreening(state, kind, ConditionOf(kind), progress, threads);
}

ScreeningResult RunScreening(SharedState& state, ScreeningKind kind, ConditionFn condition,
                             ScreeningProgress* progress, int threads) {
  // One database from the calendar to the result file, which lands in the database read.
  const DatabaseReadLock hold(state.DataRoot);
  std::vector<float> codes;
  ScreeningResult result = StartRun(state, kind, codes);
  if (progress) progress->RunStarted(result.runDate);
  TestCodesInParallel(state, kind, condition, codes, result, progress, threads);
  RefuseUnknownStocks(state, codes, result);
  WriteResultFile(result.filePath, result.runDate, result.stocks, state.ProfileName);
  return result;
}

ScreeningResult RunScreening(SharedState& state, ScreeningKind kind, ConditionFn condition,
                             ScreeningProgress* progress) {
  const DatabaseReadLock hold(state.DataRoot);
  ScreeningResult result = ScreenStocks(state, kind, condition, progress);
  WriteResultFile(result.filePath, result.runDate, result.stocks, state.ProfileName);
  return result;
}

ScreeningResult ScreenStocks(SharedState& state, ScreeningKind kind, ConditionFn condition,
                             ScreeningProgress* progress) {
  const DatabaseReadLock hold(state.DataRoot);
  std::vector<float> codes;
  ScreeningResult result = StartRun(state, kind, codes);
  if (progress) progress->RunStarted(result.runDate);
  TestCodesInOrder(state, condition, codes, result, progress);
  RefuseUnknownStocks(state, codes, result);
  return result;
}

}  // namespace quelbo
