#pragma once
// "候補の経過": every screening's candidates of the last weeks and where their trades stand, open
// ones first and nearest their stop first, with filters by screening and status. A double-click
// (or Enter) on a row opens the stock's chart with its search week marked.

#include <QPointer>
#include <functional>
#include <vector>

#include "platform/Form.h"
#include "watch/Watch.h"

class QComboBox;
class QLabel;

namespace quelbo {

struct SharedState;
class CandidateChartWindow;
namespace platform {
class Dialogs;
class Grid;
}  // namespace platform

class WatchWindow : public platform::Form {
  Q_OBJECT

 public:
  // `settings` gives the active profile's thresholds and exit rule when the rows are computed.
  WatchWindow(SharedState& state, platform::Dialogs& dialogs, std::function<BacktestSettings()> settings,
              QWidget* parent = nullptr);
  ~WatchWindow() override;

  // Reads the database afresh and fills the grid; a database that cannot be read is told.
  void Recompute();

  platform::Grid* grid() const { return grid_; }
  QComboBox* kindFilter() const { return kindFilter_; }
  QComboBox* statusFilter() const { return statusFilter_; }
  // The rows the grid shows, in its order.
  const std::vector<WatchRow>& shown() const { return shown_; }
  CandidateChartWindow* chart() const { return chart_.data(); }

 private:
  void fill();
  void openChart();

  SharedState& state_;
  platform::Dialogs& dialogs_;
  std::function<BacktestSettings()> settings_;
  std::vector<WatchRow> rows_, shown_;
  ExitRule exit_;  // the rule the rows were computed with
  platform::Grid* grid_ = nullptr;
  QComboBox* kindFilter_ = nullptr;
  QComboBox* statusFilter_ = nullptr;
  QLabel* count_ = nullptr;
  QPointer<CandidateChartWindow> chart_;
  ScreeningKind chartKind_ = ScreeningKind::ShortSearch1;
};

}  // namespace quelbo
