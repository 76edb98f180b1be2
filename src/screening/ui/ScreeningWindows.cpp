/*
 * Connects the main window's screening starts to their windows. Short-sell starts go through a
 * single judgment dialog that is reused while it exists; high-zone runs the progress window
 * directly. Both report through ShowOutcome, which passes the run date and passing count, or no
 * count, to MainWindow.
 */
#include "screening/ui/ScreeningWindows.h"

#include "data/SharedState.h"
#include "mainwindow/MainWindow.h"
#include "platform/PictureBox.h"
#include "screening/ui/JudgmentDialog.h"
#include "screening/ui/ScreeningProgressWindow.h"

namespace quelbo {

ScreeningWindows::ScreeningWindows(SharedState& state, platform::Dialogs& dialogs, MainWindow& mainWindow)
    : state_(state), dialogs_(dialogs), main_(mainWindow) {}

void ScreeningWindows::OpenJudgment() {
  // An open dialog is judged again instead of a second one being created.
  if (msg_) {
    msg_->Judge();
    msg_->raise();
  } else {
    msg_ = new JudgmentDialog(state_, dialogs_, &main_.Picture1(), &main_);
    // With WA_DeleteOnClose the QPointer becomes null once the dialog closes, so the next start
    // builds a fresh one.
    msg_->setAttribute(Qt::WA_DeleteOnClose);
    // SearchKind is read when the run ends, not when the dialog was created.
    msg_->onScreened = [this](const std::optional<ScreeningResult>& result) { ShowOutcome(state_.SearchKind, result); };
    msg_->load();
  }
  msg_->show();
  msg_->activateWindow();
}

void ScreeningWindows::RunHighZone() {
  ShowOutcome(ScreeningKind::HighZone, RunScreeningWindow(state_, dialogs_, ScreeningKind::HighZone, &main_));
}

void ScreeningWindows::ShowOutcome(ScreeningKind kind, const std::optional<ScreeningResult>& result) {
  // A run stopped by a data problem passes date 0 and no count.
  if (result)
    main_.ShowScreeningOutcome(kind, result->runDate, static_cast<int>(result->stocks.size()));
  else
    main_.ShowScreeningOutcome(kind, 0, std::nullopt);
}

}  // namespace quelbo
