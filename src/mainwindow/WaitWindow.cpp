#include "mainwindow/WaitWindow.h"

#include <QCoreApplication>

#include "platform/AppSetup.h"
#include "platform/Controls.h"
#include "platform/Units.h"

namespace quelbo {

namespace {
const QColor kPaleBlue(192, 192, 255);
}

WaitWindow::WaitWindow(QWidget* parent) : Form(QStringLiteral("処理中です"), 3060, 510, kPaleBlue, parent) {
  setNoMaximize();
  setFont(platform::GothicFont(9.75));
  label1_ = new platform::Label(QStringLiteral("しばらくお待ち下さい。"), this);
  label1_->setFont(platform::GothicFont(12, true));
  label1_->setForeColor(QColor(0, 0, 255));
  label1_->setBackColor(kPaleBlue);
  place(label1_, 120, 120, 2820, 240);
  // The designed height leaves no room under a title bar for the line: make room for it.
  resize(width(), std::max(height(), label1_->geometry().bottom() + 1 + platform::Px(120)));
}

void WaitWindow::onLoad() { show(); }

void WaitWindow::ShowNow() {
  load();
  raise();
  // Let the window system map it, then paint it while the caller keeps the event loop busy.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  repaint();
}

}  // namespace quelbo
