#include "backtest/ui/BacktestWindows.h"

#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "data/DataError.h"
#include "data/SharedState.h"
#include "lab/ui/ProfilePanel.h"
#include "mainwindow/DataProblem.h"
#include "platform/Dialogs.h"

namespace quelbo {

namespace {

size_t Index(ScreeningKind kind) { return static_cast<size_t>(kind) - 1; }

// Moves `w` by `step` down and right, as far as the screen leaves room for its frame.
void Cascade(QWidget& w, QPoint from, int step) {
  constexpr int kFrame = 32;  // title bar and borders, not known before the window is shown
  QPoint to = from + QPoint(step, step);
  if (const QScreen* screen = w.screen()) {
    const QRect room = screen->availableGeometry();
    to.setX(std::max(room.left(), std::min(to.x(), room.right() - w.width() - kFrame)));
    to.setY(std::max(room.top(), std::min(to.y(), room.bottom() - w.height() - kFrame)));
  }
  w.move(to);
}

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
  w->profilePanel().showActive(state_.ProfileName);
  // The window starts from what the main window's lists were made with.
  if (const std::optional<Profile> active = FindProfile(w->profilePanel().book(), state_.ProfileName))
    if (!state_.ProfileName.empty()) w->profilePanel().setProfile(*active);
  w->profilePanel().onUse = [this](const Profile& profile) { useForScreenings(profile); };
  slot = w;
  w->load();
  // Centred by the load; each screening's window a step further down and right.
  Cascade(*w, w->pos(), kOffsetPx * static_cast<int>(Index(kind)));
  w->show();
}

void BacktestWindows::useForScreenings(const Profile& profile) {
  try {
    state_.Screening = ScreeningSettingsFor(profile, state_.DataRoot);
  } catch (const DataError& e) {
    dialogs_.message(window(ScreeningKind::ShortSearch1), DataProblemText(e), DataProblemTitle(), platform::MessageIcon::Warning);
    return;
  }
  state_.ProfileName = profile.name == kStandardProfile ? std::string() : profile.name;
  for (QPointer<BacktestWindow>& w : windows_)
    if (w) w->profilePanel().showActive(state_.ProfileName);
}

void BacktestWindows::showChart(ScreeningKind kind, int16_t code, int week) {
  QPointer<CandidateChartWindow>& slot = charts_[Index(kind)];
  if (!slot) {
    slot = new CandidateChartWindow(kind, state_, dialogs_);
    slot->ShowCandidate(code, week);
    slot->load();
    if (BacktestWindow* owner = window(kind)) Cascade(*slot, owner->pos(), kOffsetPx);
    slot->show();
  } else {
    slot->ShowCandidate(code, week);
  }
  // After the double-click has ended: its release would bring the back-test window back on top.
  QTimer::singleShot(200, slot.data(), [chart = slot.data()] { Raise(*chart); });
}

}  // namespace quelbo
