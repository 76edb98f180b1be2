#include "screening/ui/ScreeningWindows.h"

#include "mainwindow/MainWindow.h"
#include "platform/PictureBox.h"
#include "screening/ui/JudgmentDialog.h"
#include "screening/ui/ScreeningProgressWindow.h"

namespace quelbo {

ScreeningWindows::ScreeningWindows(SharedState& state, platform::Dialogs& dialogs, MainWindow& mainWindow)
    : state_(state), dialogs_(dialogs), main_(mainWindow) {
  main_.actions().startSearch = [this](ScreeningKind) { OpenJudgment(); };
  main_.actions().runHighZone = [this] { RunHighZone(); };
}

void ScreeningWindows::OpenJudgment() {
  if (msg_) {
    msg_->Judge();
    msg_->raise();
  } else {
    msg_ = new JudgmentDialog(state_, dialogs_, &main_.Picture1(), &main_);
    msg_->setAttribute(Qt::WA_DeleteOnClose);
    msg_->load();
  }
  msg_->show();
  msg_->activateWindow();
}

void ScreeningWindows::RunHighZone() {
  RunScreeningWindow(state_, dialogs_, ScreeningKind::HighZone, &main_);
}

}  // namespace quelbo
