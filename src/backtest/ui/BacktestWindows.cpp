#include "backtest/ui/BacktestWindows.h"

#include "data/SharedState.h"

namespace quelbo {

namespace {

size_t Index(ScreeningKind kind) { return static_cast<size_t>(kind) - 1; }

void Raise(QWidget& w) {
  if (w.isMinimized()) w.showNormal();
  w.raise();
  w.activateWindow();
}

}  // namespace

BacktestWindows::BacktestWindows(SharedState& state, platform::Dialogs& dialogs) : state_(state), dialogs_(dialogs) {}

BacktestWindows::~BacktestWindows() {
  for (QPointer<CandidateChartWindow>& c : charts_) delete c.data();
  for (QPointer<BacktestWindow>& w : windows_) delete w.data();
}

BacktestWindow* BacktestWindows::window(ScreeningKind kind) const { return windows_[Index(kind)].data(); }

CandidateChartWindow* BacktestWindows::chart(ScreeningKind kind) const { return charts_[Index(kind)].data(); }

void BacktestWindows::show(ScreeningKind kind) {
  QPointer<BacktestWindow>& slot = windows_[Index(kind)];
  if (slot) {
    Raise(*slot);
    return;
  }
  auto* w = new BacktestWindow(state_.WorkDir, kind);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->onWeekChosen = [this](int week) {
    if (onWeekChosen) onWeekChosen(week);
  };
  w->onCandidateChosen = [this, kind](int16_t code, int week) { showChart(kind, code, week); };
  slot = w;
  w->load();
  // Centred by the load; each screening's window a step further down and right.
  const int step = kOffsetPx * static_cast<int>(Index(kind));
  w->move(w->pos() + QPoint(step, step));
  w->show();
}

void BacktestWindows::showChart(ScreeningKind kind, int16_t code, int week) {
  QPointer<CandidateChartWindow>& slot = charts_[Index(kind)];
  if (!slot) {
    slot = new CandidateChartWindow(kind, state_, dialogs_);
    slot->ShowCandidate(code, week);
    slot->load();
    if (BacktestWindow* owner = window(kind)) slot->move(owner->pos() + QPoint(kOffsetPx, kOffsetPx));
    slot->show();
  } else {
    slot->ShowCandidate(code, week);
  }
  Raise(*slot);
}

}  // namespace quelbo
