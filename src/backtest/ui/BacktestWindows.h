#pragma once
// The program's back-test windows: one per screening. Showing one that is open brings it to the
// front; a closed one runs afresh.

#include <QPointer>
#include <array>
#include <filesystem>
#include <functional>

#include "backtest/ui/BacktestWindow.h"

namespace quelbo {

class BacktestWindows {
 public:
  explicit BacktestWindows(std::filesystem::path workDir);
  ~BacktestWindows();
  BacktestWindows(const BacktestWindows&) = delete;
  BacktestWindows& operator=(const BacktestWindows&) = delete;

  void show(ScreeningKind kind);
  BacktestWindow* window(ScreeningKind kind) const;

  // Given to every window: a week double-clicked in its grid.
  std::function<void(int slot)> onWeekChosen;

 private:
  std::filesystem::path workDir_;
  std::array<QPointer<BacktestWindow>, 3> windows_;
};

}  // namespace quelbo
