#pragma once
// "検証": how one screening would have fared at every week. The back-test runs on a worker thread
// while a progress bar moves; the window stays usable and shows the results when they are ready:
// the summary, a chart of candidates and win rate per week on the main chart's time axis, the
// weeks in a grid, the same by market judgment row, and, for a week double-clicked, its
// candidates as the result list would show them; a candidate double-clicked (or Enter) opens its
// chart. Every profit shown is the best case: sold at the week's close, bought back at the lowest
// low of the weeks after. Beside them the strategy lab's settings: a value changed there runs the
// back-test again with it on the stocks already loaded, and shows the exit rule's record; the tab
// "最適化" sweeps one or two settings into a heat map.

#include <QString>
#include <functional>
#include <memory>
#include <thread>

#include "backtest/Backtest.h"
#include "backtest/TradeStats.h"
#include "lab/Profile.h"
#include "platform/Form.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace quelbo {

namespace platform {
class Grid;
class PictureBox;
}  // namespace platform

class ProfilePanel;
class SweepPanel;

class BacktestWindow : public platform::Form {
  Q_OBJECT

 public:
  BacktestWindow(const std::filesystem::path& workDir, ScreeningKind kind, QWidget* parent = nullptr);
  ~BacktestWindow() override;

  ScreeningKind kind() const { return kind_; }
  bool running() const { return running_; }
  // The finished run; null while it runs or when it failed.
  const BacktestRun* result() const { return run_.get(); }

  platform::Grid& weeksGrid() { return *weeks_; }
  platform::Grid& rowsGrid() { return *rows_; }
  platform::Grid& candidatesGrid() { return *candidates_; }
  platform::PictureBox& chart() { return *chart_; }
  QLabel& summaryLabel() { return *summary_; }
  QLabel& legendLabel() { return *legend_; }
  QProgressBar& progressBar() { return *progress_; }
  QPushButton& exportButton() { return *export_; }
  ProfilePanel& profilePanel() { return *panel_; }
  SweepPanel& sweepPanel() { return *sweep_; }
  QTabWidget& tabs() { return *tabs_; }
  // The exit rule's record of the finished run.
  const TradeStats& record() const { return stats_; }
  // The settings the shown run was made with.
  const Profile& runProfile() const { return runProfile_; }

  // Shows the candidates of the week in row `row` of the weeks grid and reports the week.
  void ChooseWeek(int row);
  // The chart of the candidate in row `row` of the candidates grid.
  void ChooseCandidate(int row);
  // Writes the window's two tables to `path` (CSV, CP932) and says where; false with a message
  // when it cannot.
  bool ExportCsv(const QString& path);

  // A week chosen by double-click; the program moves the main window's cursor there.
  std::function<void(int slot)> onWeekChosen;
  // Asks where to export; an empty answer cancels. Defaults to the file dialog.
  std::function<QString(QWidget* owner, const QString& suggested)> askExportFile;
  // A candidate chosen: its code and the week it was found at; the program opens its chart.
  std::function<void(int16_t code, int slot)> onCandidateChosen;
  // Told of a failure, and of a file written (message boxes by default).
  std::function<void(const QString& text)> onProblem;
  std::function<void(const QString& text)> onInformation;
  // After the results are shown (tests wait for it).
  std::function<void()> onFinished;

 signals:
  void finished();

 protected:
  void onLoad() override;
  void onResize() override;

 private:
  struct Outcome;
  void Start();
  // Runs the back-test again with the panel's settings, once the work under way has ended.
  void Rerun();
  void Finish(std::shared_ptr<Outcome> outcome);
  void ShowSummary();
  void FillWeeks();
  void FillRows();
  void DrawChart();
  void ExportClick();

  std::filesystem::path workDir_;
  ScreeningKind kind_;
  bool running_ = false;
  std::unique_ptr<BacktestRun> run_;
  int chosenWeek_ = -1;  // index into run_->weeks of the week whose candidates are shown
  Series rawDates_{};
  std::thread worker_;
  std::shared_ptr<const Backtest> bt_;  // the stocks, loaded once
  std::string dataRoot_;
  bool rerunPending_ = false;
  TradeStats stats_;
  Profile runProfile_;

  QLabel* summary_ = nullptr;
  QLabel* weekCaption_ = nullptr;
  QLabel* legend_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* export_ = nullptr;
  platform::PictureBox* chart_ = nullptr;
  platform::Grid* weeks_ = nullptr;
  platform::Grid* rows_ = nullptr;
  platform::Grid* candidates_ = nullptr;
  ProfilePanel* panel_ = nullptr;
  SweepPanel* sweep_ = nullptr;
  QTabWidget* tabs_ = nullptr;
};

}  // namespace quelbo
