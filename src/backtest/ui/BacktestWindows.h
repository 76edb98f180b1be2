#pragma once
// The program's back-test windows: one per screening, each with at most one candidate chart.
// Showing one that is open brings it to the front; a closed one runs afresh. The three open
// offset from each other, so that none hides another.

#include <QPointer>
#include <array>
#include <functional>

#include "backtest/ui/BacktestWindow.h"
#include "backtest/ui/CandidateChartWindow.h"

namespace quelbo {

class BacktestWindows {
 public:
  static constexpr int kOffsetPx = 40;

  BacktestWindows(SharedState& state, platform::Dialogs& dialogs);
  ~BacktestWindows();
  BacktestWindows(const BacktestWindows&) = delete;
  BacktestWindows& operator=(const BacktestWindows&) = delete;

  void show(ScreeningKind kind);
  BacktestWindow* window(ScreeningKind kind) const;
  CandidateChartWindow* chart(ScreeningKind kind) const;

  // The main window's screenings run with `profile` from now on; every window shows it.
  void useForScreenings(const Profile& profile);

  // Given to every window: a week double-clicked in its grid.
  std::function<void(int slot)> onWeekChosen;

 private:
  void showChart(ScreeningKind kind, int16_t code, int week);

  SharedState& state_;
  platform::Dialogs& dialogs_;
  std::array<QPointer<BacktestWindow>, 3> windows_;
  std::array<QPointer<CandidateChartWindow>, 3> charts_;
};

}  // namespace quelbo
