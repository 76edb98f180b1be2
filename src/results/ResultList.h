#pragma once
// A result list as its window shows it: a flat array of cell texts, Cols = 8, row 0 the header,
// data row r holding stock number r. Every cell holds CP932 bytes; the window converts at display.
//
// Filling, as the window does it (it repaints between rows):
//   ResultList list;
//   auto error = list.Load(state, kind);   // columns 0..3, ResultDate, ResultBar
//   for (int r = 1; r < list.rows(); ++r) list.ComputeRow(state, r);  // columns 4..7
//   if (error) ...show error->what() and keep the rows that could be read
//
// Columns 4..7 of a row: the lowest low of the weeks after the search week, up to 27 of them but
// never past the stock's own last bar, each low taken in the search week's units across splits
// (LaterLow.h); the profit of a short sale at the search week's
// close down to that low; the date of the earliest week holding that low; and the weeks from the
// week after the search week to it. They stay empty when the search week is no longer in the
// weekly calendar or is its newest week, and for a stock with no bar after the search week.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/BarSet.h"
#include "data/ScreeningKind.h"
#include "results/LaterLow.h"
#include "screening/ResultFile.h"

namespace quelbo {

struct SharedState;

// The texts of columns 6 and 7 for a weekly calendar, made once rather than per row.
class LaterLowTexts {
 public:
  LaterLowTexts() = default;
  explicit LaterLowTexts(const SlotArray<int32_t>& weekDates);
  const std::string& date(int slot) const { return dates_[static_cast<size_t>(slot)]; }
  std::string weeks(int n) const;  // "#0"

 private:
  SlotArray<std::string> dates_;
  std::array<std::string, kLaterWeeks> weeks_;
};

class ResultList {
 public:
  static constexpr int Cols = 8;
  static constexpr int FixedRows = 1;
  static constexpr int GridCellIndex(int row, int col) { return row * Cols + col; }

  // Column indices.
  enum Column { kNumber, kCode, kName, kClose, kLowest, kProfit, kLowDate, kWeeks };

  ResultList();

  // Sets PeriodKind to weekly and loads the weekly calendar (a missing calendar throws
  // DataError), reads the result file of `kind`, fills columns 0..3, and sets ResultDate
  // and ResultBar. A missing, short or broken result file comes back as the error; the list then
  // holds the rows that could be read (none when line 1 could not be read).
  std::optional<ResultFileError> Load(SharedState& state, ScreeningKind kind);
  std::optional<ResultFileError> LoadFile(SharedState& state, const std::string& fileName);

  // Columns 4..7 of data row `row` (1..rows()-1); loads that stock's weekly bars into state.Bars.
  // Does nothing (and loads nothing) when computes() is false.
  void ComputeRow(SharedState& state, int row);
  void ComputeAll(SharedState& state);
  // False when the search week is not in the weekly calendar or is its newest week.
  bool computes() const { return resultBar_ >= 1 && resultBar_ < kSlots; }

  int rows() const { return static_cast<int>(cells_.size()) / Cols; }
  const std::vector<std::string>& cells() const { return cells_; }
  const std::string& cell(int row, int col) const { return cells_[GridCellIndex(row, col)]; }

  bool fileRead() const { return fileRead_; }  // line 1 was read
  int32_t date() const { return date_; }
  int count() const { return count_; }         // as line 1 announces it
  int16_t resultBar() const { return resultBar_; }
  const std::string& filePath() const { return path_; }
  // Label1's caption: the search date and the count, CP932; empty when line 1 was not read.
  std::string title() const;
  // The profile the list was made with (CP932); empty for 標準 or when nothing records one.
  const std::string& profileName() const { return profileName_; }

 private:
  std::string path_;
  std::string profileName_;
  bool fileRead_ = false;
  int32_t date_ = 0;
  int count_ = 0;
  int16_t resultBar_ = -1;
  std::vector<ResultEntry> entries_;
  LaterLowTexts weekTexts_;  // of the weekly calendar at load; charts may switch the shared one
  std::vector<std::string> cells_;
};

// The whole load without a window: load, then every row. Returns the file's error, if any.
std::optional<ResultFileError> FillResultList(SharedState& state, ScreeningKind kind, ResultList& list);

// Columns 0..3 of a line of the result file.
std::array<std::string, 4> EntryCells(const ResultEntry& e);
// The code whose weekly bars a row loads.
float ListCode(const ResultEntry& e);
// Columns 4..7 for a stock whose close in the file is `close` (all empty when nothing was found).
std::array<std::string, 4> LaterLowCells(float close, const LaterLow& later, int resultBar,
                                         const LaterLowTexts& texts);

// Header texts of the eight columns, CP932.
const std::array<std::string, ResultList::Cols>& ResultHeaderTexts();
// The grid's format string of the header, UTF-8 (for the grid widget).
inline constexpr const char* kResultGridFormat =
    "No.|CODE|－合格銘柄名－|検索日終値|その後の最安値|損益(円)|最安値日付|日柄(週)";

// Label1's caption for a date and count, CP932: "検索日：2008/04/25　合格銘柄数：12".
std::string ResultTitle(int32_t date, int count);

// Date texts: "0000/00/00" of the whole yyyymmdd and "00/00/00" of its last six digits.
std::string DateText8(int32_t yyyymmdd);
std::string DateText6(int32_t yyyymmdd);

}  // namespace quelbo
