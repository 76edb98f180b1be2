/*
 * Fills the result grid in two steps. LoadFile reads the result file under a database read lock,
 * fills columns 0..3 from each entry and stores the search date and its weekly slot in the shared
 * state. ComputeRow then loads one stock's weekly bars into state.Bars and fills columns 4..7 from
 * FindLaterLow. ComputeRow depends on entries_, resultBar_ and weekTexts_, so LoadFile must run
 * first.
 */
#include "results/ResultList.h"

#include <algorithm>
#include <cmath>

#include "data/Cp932.h"
#include "data/DatabaseLock.h"
#include "data/DataStore.h"
#include "data/FormatMask.h"
#include "data/NumberText.h"
#include "data/SharedState.h"

namespace quelbo {

std::string DateText8(int32_t yyyymmdd) { return FormatMask(yyyymmdd, "0000/00/00"); }

// Keeps the last six digits: 20080425 % 1000000 = 80425, which the zero mask shows as "08/04/25".
std::string DateText6(int32_t yyyymmdd) { return FormatMask(yyyymmdd % 1000000, "00/00/00"); }

const std::array<std::string, ResultList::Cols>& ResultHeaderTexts() {
  static const std::array<std::string, ResultList::Cols> texts = {
      "No.", "CODE", Utf8ToCp932("－合格銘柄名－"), Utf8ToCp932("検索日終値"),
      Utf8ToCp932("その後の最安値"), Utf8ToCp932("損益(円)"), Utf8ToCp932("最安値日付"),
      Utf8ToCp932("日柄(週)")};
  return texts;
}

std::string ResultTitle(int32_t date, int count) {
  static const std::string head = Utf8ToCp932("検索日：");
  static const std::string mid = Utf8ToCp932("　合格銘柄数：");
  return head + DateText8(date) + mid + std::to_string(count);
}

ResultList::ResultList() : cells_(ResultHeaderTexts().begin(), ResultHeaderTexts().end()) {}

std::string ResultList::title() const { return fileRead_ ? ResultTitle(date_, count_) : std::string(); }

std::optional<ResultFileError> ResultList::Load(SharedState& state, ScreeningKind kind) {
  return LoadFile(state, ResultFileName(kind));
}

std::optional<ResultFileError> ResultList::LoadFile(SharedState& state, const std::string& fileName) {
  const DatabaseReadLock hold(state.DataRoot);
  state.Bars.PeriodKind = kWeekly;
  LoadCalendar(state.DataRoot, state.Bars);
  // The date texts are taken from the calendar now, because later bar loads go into the same
  // state.Bars.
  weekTexts_ = LaterLowTexts(state.Bars.BarDate);

  path_ = state.DataRoot + fileName;
  std::optional<ResultFileError> error;
  ResultFileData data;
  std::string text;  // read once: the profile record is checked against the bytes the list shows
  try {
    text = ReadResultFileText(path_);
    data = ParseResultFileText(text, path_);
  } catch (const ResultFileError& e) {
    // The error is kept and returned rather than rethrown. The partial data supplies the date, the
    // count and the rows that could be read.
    error = e;
    data = e.partial();
  }
  fileRead_ = data.headRead;
  // The profile is checked against the same bytes that were parsed, never against a second read of
  // the file.
  profileName_ = fileRead_ ? ReadResultProfile(path_, text) : std::string();
  date_ = data.date;
  count_ = data.count;
  entries_ = std::move(data.entries);

  cells_.assign(ResultHeaderTexts().begin(), ResultHeaderTexts().end());
  // One header row plus one row per entry. The resize leaves columns 4..7 empty until ComputeRow
  // fills them.
  cells_.resize(static_cast<size_t>(entries_.size() + 1) * Cols);
  for (size_t i = 0; i < entries_.size(); ++i) {
    const std::array<std::string, 4> texts = EntryCells(entries_[i]);
    const int row = static_cast<int>(i) + 1;
    for (int col = kNumber; col <= kClose; ++col) cells_[GridCellIndex(row, col)] = texts[col];
  }

  state.ResultDate = date_;
  resultBar_ = fileRead_ ? FindDateSlot(state.Bars, date_) : int16_t{-1};
  state.ResultBar = resultBar_;
  return error;
}

void ResultList::ComputeRow(SharedState& state, int row) {
  if (!computes() || row < FixedRows || row >= rows()) return;
  const DatabaseReadLock hold(state.DataRoot);
  // Data row r shows entry r - 1.
  const ResultEntry& e = entries_[static_cast<size_t>(row - 1)];
  BarSet& b = state.Bars;
  b.PeriodKind = kWeekly;
  b.CurrentCode = ListCode(e);
  // A file without any bar keeps LastBar; start from 0 so such a stock has no bar after the week.
  b.LastBar = 0;
  LoadBars(state.DataRoot, b);

  const LaterLow later = FindLaterLow(b.RawLow, b.SplitRatio, SlotOf(b.LastBar), resultBar_);
  const std::array<std::string, 4> texts = LaterLowCells(e.close, later, resultBar_, weekTexts_);
  // texts[0..3] land in columns kLowest..kWeeks in order.
  for (int col = kLowest; col <= kWeeks; ++col) cells_[GridCellIndex(row, col)] = texts[col - kLowest];
}

void ResultList::ComputeAll(SharedState& state) {
  if (!computes()) return;
  const DatabaseReadLock hold(state.DataRoot);
  for (int r = FixedRows; r < rows(); ++r) ComputeRow(state, r);
}

std::array<std::string, 4> EntryCells(const ResultEntry& e) {
  return {ShortestText(e.number), ShortestText(e.code), e.name, ShortestText(e.close)};
}

// nearbyint rounds to nearest under the default rounding mode, so a code of 7203.4 loads the bars
// of 7203.
float ListCode(const ResultEntry& e) { return static_cast<float>(std::nearbyint(e.code)); }

LaterLowTexts::LaterLowTexts(const SlotArray<int32_t>& weekDates) {
  // dates_ covers slots 0..kSlots inclusive. Week counts 0..kLaterWeeks - 1 are formatted here,
  // and weeks() formats any other count on demand.
  for (int i = 0; i <= kSlots; ++i) dates_[static_cast<size_t>(i)] = DateText6(weekDates[static_cast<size_t>(i)]);
  for (int n = 0; n < kLaterWeeks; ++n) weeks_[static_cast<size_t>(n)] = FormatMask(n, "#0");
}

std::string LaterLowTexts::weeks(int n) const {
  return n >= 0 && n < kLaterWeeks ? weeks_[static_cast<size_t>(n)] : FormatMask(n, "#0");
}

std::array<std::string, 4> LaterLowCells(float close, const LaterLow& later, int resultBar,
                                         const LaterLowTexts& texts) {
  // Four empty strings, which clear columns 4..7.
  if (!later.found) return {};
  // The gain of a short sale from the close down to the low: a close of 1200 and a low of 1050
  // give 150.
  const float profit = close - later.low;
  // A computed value shows the digits a single carries; a low as stored keeps its own text.
  return {later.mended ? SevenDigitText(later.low) : ShortestText(later.low), SevenDigitText(profit),
          texts.date(later.week),
          texts.weeks(later.week - resultBar - 1)};
}

std::optional<ResultFileError> FillResultList(SharedState& state, ScreeningKind kind, ResultList& list) {
  auto error = list.Load(state, kind);
  // Runs even after a file error, so the rows read before it are still computed.
  list.ComputeAll(state);
  return error;
}

}  // namespace quelbo
