#include "backtest/ui/BacktestWindows.h"

namespace quelbo {

namespace {
size_t Index(ScreeningKind kind) { return static_cast<size_t>(kind) - 1; }
}  // namespace

BacktestWindows::BacktestWindows(std::filesystem::path workDir) : workDir_(std::move(workDir)) {}

BacktestWindows::~BacktestWindows() {
  for (QPointer<BacktestWindow>& w : windows_) delete w.data();
}

BacktestWindow* BacktestWindows::window(ScreeningKind kind) const { return windows_[Index(kind)].data(); }

void BacktestWindows::show(ScreeningKind kind) {
  QPointer<BacktestWindow>& slot = windows_[Index(kind)];
  if (slot) {
    if (slot->isMinimized()) slot->showNormal();
    slot->raise();
    slot->activateWindow();
    return;
  }
  auto* w = new BacktestWindow(workDir_, kind);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->onWeekChosen = [this](int week) {
    if (onWeekChosen) onWeekChosen(week);
  };
  slot = w;
  w->load();
  w->show();
}

}  // namespace quelbo
