#pragma once
// The result list windows frmResult "空売り検索①結果" / "空売り検索②結果" (short-sell searches 1
// and 2) and frmResult2 "高値圏銘柄選定結果" (high-price zone): one class, one load procedure, the
// differences in a table of settings. Loading fills the grid from the result file and computes the
// later lows row by row; a double-click opens the stock's chart window, which closes with the list.

#include <QPointer>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Form.h"
#include "results/ResultList.h"

namespace quelbo {

struct SharedState;
class StockChartWindow;

namespace platform {
class CommandButton;
class Dialogs;
class Grid;
class Label;
}  // namespace platform

class ResultWindow : public platform::Form {
  Q_OBJECT

 public:
  enum class Variant { ShortSearch, HighZone };  // frmResult, frmResult2
  enum class Button { Print = 0, Fund = 1 };       // "印刷", "ファンド"

  // The list of `kind`'s result file. Deletes itself when closed, so that the next opening reads
  // its file afresh. Escape closes it.
  ResultWindow(ScreeningKind kind, SharedState& state, platform::Dialogs& dialogs, QWidget* parent = nullptr);
  // A short-sell search's list is the one of state.SearchKind as it stands now.
  ResultWindow(Variant variant, SharedState& state, platform::Dialogs& dialogs, QWidget* parent = nullptr);
  ~ResultWindow() override;

  Variant variant() const { return variant_; }
  // The result file shown, fixed for the window's life.
  ScreeningKind kind() const { return kind_; }

  // The load: the grid's columns 0..3 from the file, then the later lows of every row with the
  // wait window up. A missing or short file is reported; the rows read stay. The grid then has
  // the keyboard focus, so that Enter opens the first row's chart.
  void ShowResultFile();
  // Runs onPrint / onFund.
  void ButtonClick(Button button);
  // Shows the chart of the grid's current row, in the open chart window if there is one, which
  // then comes to the front. A list without stocks opens nothing. A chart that opens, or that would
  // cover the row, is placed clear of the list, or else of the row, where the screen has room.
  void GridDblClick();
  // The selected row's rectangle on the screen (global coordinates); empty when out of sight.
  QRect selectedRowOnScreen() const;

  platform::Label& Label1() { return *label1_; }
  platform::Label& Label2() { return *label2_; }
  platform::CommandButton& button(Button b) { return *command1_.at(static_cast<size_t>(b)); }
  platform::Grid& MSFlexGrid1() { return *grid_; }
  StockChartWindow* chartWindow() const;

  // What printing and My Fund read, as CP932 bytes: Label1's caption, and the grid's cells (flat,
  // ResultList::GridCellIndex, row 0 the header) exactly as the grid shows them.
  std::string TitleCp932() const { return list_.title(); }
  const std::vector<std::string>& CellsCp932() const { return list_.cells(); }
  const std::string& CellCp932(int row, int col) const { return list_.cell(row, col); }
  // This list's search date (yyyymmdd, 0 when its file was not read).
  int32_t resultDate() const { return list_.date(); }
  // The weekly slot of this list's search week, or -1.
  int16_t resultBar() const { return list_.resultBar(); }
  SharedState& state() { return state_; }
  platform::Dialogs& dialogs() { return dialogs_; }

  // Filled by the program: printing and My Fund registration. Empty ones do nothing.
  std::function<void(ResultWindow&)> onPrint;
  std::function<void(ResultWindow&)> onFund;

 protected:
  void onLoad() override;
  void onResize() override;
  void onUnload() override;

 private:
  void ShowGridRow(int row, int firstCol, int lastCol);
  // Moves the chart clear of the list, else of the selected row; leaves it where it is when the
  // screen has no room for either.
  void PlaceChart();
  QString FileProblemText(const ResultFileError& error) const;

  Variant variant_;
  SharedState& state_;
  platform::Dialogs& dialogs_;
  ScreeningKind kind_ = ScreeningKind::ShortSearch1;
  int gridTopTwips_ = 600;
  ResultList list_;

  platform::Label* label1_ = nullptr;
  platform::Label* label2_ = nullptr;
  std::array<platform::CommandButton*, 2> command1_{};
  platform::Grid* grid_ = nullptr;
  QPointer<StockChartWindow> chart_;
};

}  // namespace quelbo
