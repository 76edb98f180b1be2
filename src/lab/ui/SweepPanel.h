#pragma once
// The tab "最適化" of "検証": one or two settings and their ranges, the objective, the fewest
// trades a chosen cell needs and the check on weeks not chosen on (a split or walk-forward). The
// sweep runs on a worker thread with a progress bar and can be cancelled; its cells show as a
// heat map beside the best cell's and 標準's out-of-sample figures.

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "lab/Sweep.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace quelbo {

class HeatMap;

class SweepPanel : public QWidget {
  Q_OBJECT

 public:
  explicit SweepPanel(ScreeningKind kind, QWidget* parent = nullptr);
  ~SweepPanel() override;

  // The loaded stocks the sweep runs on, and where the margin marks are; until then nothing runs.
  void setBacktest(std::shared_ptr<const Backtest> backtest, const std::string& marksRoot);

  // Reads the controls and starts the sweep; false (with a message) when one cannot be taken.
  bool Start();
  void Cancel();
  bool running() const { return running_; }
  // The last finished sweep (empty cells before one, or after a cancel) and what it was asked.
  const SweepResult& result() const { return result_; }
  const SweepOptions& options() const { return options_; }

  QComboBox& axisSetting(int axis) { return *axisSetting_[axis]; }
  QLineEdit& axisRange(int axis) { return *axisRange_[axis]; }
  QComboBox& objectiveBox() { return *objective_; }
  QSpinBox& minTradesBox() { return *minTrades_; }
  QComboBox& checkBox() { return *check_; }
  QLineEdit& checkValue() { return *checkValue_; }
  QPushButton& runButton() { return *run_; }
  QPushButton& cancelButton() { return *cancel_; }
  QProgressBar& progressBar() { return *progress_; }
  HeatMap& heatMap() { return *map_; }
  QLabel& figuresLabel() { return *figures_; }

  // The settings the varied ones are laid over (the panel's values).
  std::function<Profile()> baseProfile;
  // A cell clicked: its settings.
  std::function<void(const Profile&)> onCellChosen;
  std::function<void(const QString& text)> onProblem;

 signals:
  void finished();

 private:
  void Finish(std::shared_ptr<SweepResult> result, QString problem);
  void ShowFigures();
  QString Period(int from, int to) const;

  ScreeningKind kind_;
  std::shared_ptr<const Backtest> bt_;
  std::string marksRoot_;
  SweepOptions options_;
  SweepResult result_;
  bool running_ = false;
  std::atomic<bool> cancel_requested_{false};
  std::thread worker_;

  QComboBox* axisSetting_[2] = {};
  QLineEdit* axisRange_[2] = {};
  QComboBox* objective_ = nullptr;
  QSpinBox* minTrades_ = nullptr;
  QComboBox* check_ = nullptr;
  QLineEdit* checkValue_ = nullptr;
  QPushButton* run_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QProgressBar* progress_ = nullptr;
  HeatMap* map_ = nullptr;
  QLabel* figures_ = nullptr;
};

}  // namespace quelbo
