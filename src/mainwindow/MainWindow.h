#pragma once
// frmTrelmoc "Quelbo（週足編）", the main window: the index average's weekly chart (composite gauge
// as rising and falling boxes, smoothed band deviation as a line, date axis), the cursor that picks
// the week of a screening, and the seven command buttons.

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "data/BarSet.h"
#include "data/DataError.h"
#include "data/ScreeningKind.h"
#include "platform/Form.h"

class QMenu;

namespace quelbo {

struct SharedState;

namespace platform {
class CommandButton;
class Dialogs;
class Label;
class LineControl;
class PictureBox;
}  // namespace platform

// What the buttons open. The program fills these in, all in one place (src/app/main.cpp); an
// empty one does nothing.
struct MainWindowActions {
  // SearchBar and SearchKind are set: show the market judgment dialog.
  std::function<void(ScreeningKind searchKind)> startSearch;
  // The result list of that screening (SearchKind is set for a short-sell search).
  std::function<void(ScreeningKind kind)> showResults;
  // SearchBar is set: run the high-price-zone selection to its end.
  std::function<void()> runHighZone;
  // "データ取込…" of the chart's context menu; true when the database was rewritten, and the
  // chart is then drawn from it.
  std::function<bool()> importPrices;
  // "データ取得…": the same for prices fetched from the data service.
  std::function<bool()> fetchPrices;
};

class MainWindow : public platform::Form {
  Q_OBJECT

 public:
  static constexpr int kCommandCount = 7;
  // The command buttons, numbered as in the design's control array (left to right on screen they
  // run 0, 1, 5, 6, 3, 4, 2).
  enum class Button {
    Search1 = 0,          // "空売り検索①開始"
    Search1Results = 1,   // "結果"
    IndexChart = 2,       // "日経平均"
    HighZone = 3,         // "高値圏銘柄選定"
    HighZoneResults = 4,  // "結果"
    Search2 = 5,          // "空売り検索②開始"
    Search2Results = 6,   // "結果"
  };
  static constexpr int kPictureTopTwips = 720;

  MainWindow(SharedState& state, platform::Dialogs& dialogs, QWidget* parent = nullptr);
  ~MainWindow() override;

  MainWindowActions& actions() { return actions_; }

  // The chart's context menu (right click, the Menu key, Shift+F10): whoever opens a window from
  // it adds an entry, in the order they should appear.
  void addChartMenuEntry(const QString& text, std::function<void()> action);
  QMenu& chartMenu() { return *chartMenu_; }
  // Opens the context menu at `at` (the picture's coordinates); nothing while it has no entry.
  void OpenChartMenu(const QPoint& at);

  // The resize handler: reload the index average, recompute its series and draw the whole chart.
  void DrawMarketChart();
  // The drawing part of DrawMarketChart, from the bar set and the market series as they stand. The
  // cursor keeps its week; the first drawing, and the first after the index average's chart
  // changed (a new database), put it on the last week.
  void DrawMarketSeries();
  // Label1 = date, gauge and band value of `slot`.
  void ShowCursorValues(int slot);

  // Cursor slot: CursorOffset + kFirstChartSlot as a whole number.
  int CursorSlot() const;
  // Puts the cursor at x (slot - kFirstChartSlot), kept on the weeks the chart shows (kFirstChartSlot up to the index
  // average's last week), and the label on that week.
  void MoveCursor(double x);
  // After a screening run: how many stocks passed at which week, or that the run stopped, in
  // Label3 (no box to dismiss).
  void ShowScreeningOutcome(ScreeningKind kind, int32_t runDate, std::optional<int> passed);
  void ButtonClick(Button button);
  // "データ取込…" of the chart's context menu: runs actions().importPrices and redraws.
  void ImportPrices();
  // "データ取得…": runs actions().fetchPrices and redraws.
  void FetchPrices();

  platform::PictureBox& Picture1() { return *picture_; }
  platform::LineControl& Line1() { return *line1_; }
  platform::Label& Label1() { return *label1_; }
  platform::Label& Label3() { return *label3_; }
  platform::Label& Label2(int index) { return *label2_.at(static_cast<size_t>(index)); }
  platform::CommandButton& button(Button b) { return *command1_.at(static_cast<size_t>(b)); }

 protected:
  void onResize() override;

 private:
  // After a road that may have rewritten the database: the chart drawn from it, focus back on it.
  void Redraw(bool changed);
  // Loading and computing (ReadDataRoot .. band chain); false, after telling the user, when a file
  // the chart needs cannot be read.
  bool LoadMarketSeries();
  // The cursor's right end: the index average's last week on the chart, slot 50 at least.
  int LastCursorSlot() const;
  void PictureMouseMove(Qt::MouseButtons buttons, double x);
  void PictureKeyDown(int key);
  // False, after the refusal message naming the file, when the index average could not be loaded:
  // advice and screenings from zeros would look like real ones.
  bool CheckMarketData();
  // False, after the refusal message, when no screening can start at `slot`.
  bool CheckSearchSlot(int slot);
  // The arrow keys move the cursor again: after a refusal, a run, or any button.
  void ReturnFocusToChart();
  void StartSearch(ScreeningKind kind);
  void StartHighZone();
  void ShowResults(ScreeningKind kind);
  void StartIndexChart();
  // Runs a button's action; a data file it cannot read is reported instead of ending the program.
  void RunAction(const std::function<void()>& action);

  SharedState& state_;
  platform::Dialogs& dialogs_;
  MainWindowActions actions_;

  std::array<platform::CommandButton*, kCommandCount> command1_{};
  std::array<platform::Label*, 3> label2_{};
  platform::Label* label1_ = nullptr;
  platform::Label* label3_ = nullptr;
  platform::PictureBox* picture_ = nullptr;
  QMenu* chartMenu_ = nullptr;
  std::unique_ptr<platform::LineControl> line1_;
  // The weekly dates of the last drawing: a chart window may switch the shared calendar to another
  // period, but the cursor always picks a week.
  SlotArray<int32_t> weekDates_{};
  // The index average's last bar at the last drawing; 0 before one.
  int lastBar_ = 0;
  // The last data problem reported, so that a run of resizes does not repeat it.
  QString lastProblem_;
  // Why the last load of the index average failed; empty when its series are in place.
  std::optional<DataError> marketProblem_;
  bool marketLoaded_ = false;
  // False until the cursor has a week of the present chart: then the next drawing puts it on the
  // last week.
  bool cursorPlaced_ = false;
  // The index average's chart at the last drawing, to tell a new database from a redraw.
  Series drawnOsc_{}, drawnBand_{};
};

}  // namespace quelbo
