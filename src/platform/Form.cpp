/*
 * Turns the twip-based form design into a top-level window. The constructor converts the designed
 * outer size to pixels and sizes the client area by subtracting the frame. load places the window,
 * then calls onLoad. closeEvent runs onQueryUnload, which can cancel the close, before onUnload
 * and the unloaded signal. The free helpers CascadeFrom and PlaceClearOf compute outer top-left
 * positions for further windows.
 */
#include "platform/Form.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>

#include "platform/Units.h"

namespace quelbo::platform {

Form::Form(const QString& caption, int widthTwips, int heightTwips, const QColor& backColor,
           QWidget* parent)
    : QWidget(parent, Qt::Window), outerSize_(Px(widthTwips), Px(heightTwips)) {
  setWindowTitle(caption);
  setBackColor(backColor);
  // The client area is never smaller than 1x1; example: an outer 400x300 gives a 392x270 client
  // area.
  resize(std::max(1, outerSize_.width() - kFrameWidth), std::max(1, outerSize_.height() - kFrameHeight));
}

void Form::load() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    // Centred by the designed outer size on the full screen geometry; on a 1920x1080 screen a
    // 400x300 window goes to (760, 390).
    move(s.left() + (s.width() - outerSize_.width()) / 2, s.top() + (s.height() - outerSize_.height()) / 2);
  }
  onLoad();
}

void Form::load(const QPoint& topLeft) {
  moveOnScreen(topLeft);
  onLoad();
}

QSize Form::outerSize() const { return isVisible() ? frameGeometry().size() : outerSize_; }

void Form::moveOnScreen(const QPoint& topLeft) {
  const QScreen* screen = QGuiApplication::screenAt(topLeft);
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) {
    move(topLeft);
    return;
  }
  const QRect s = screen->availableGeometry();
  const QSize size = outerSize();
  // Keep the title bar reachable: the left and top edges win over the right and bottom ones.
  const int x = std::max(s.left(), std::min(topLeft.x(), s.right() + 1 - size.width()));
  const int y = std::max(s.top(), std::min(topLeft.y(), s.bottom() + 1 - size.height()));
  move(x, y);
}

void Form::setEscapeCloses() {
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // WindowShortcut: Escape acts while any widget of this window has the focus.
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
}

QPoint CascadeFrom(const QWidget& from, int step) {
  return from.frameGeometry().topLeft() + QPoint(step * kCascadeStep, step * kCascadeStep);
}

std::optional<QPoint> PlaceClearOf(const QSize& size, const QRect& avoid, const QRect& screen, int gap) {
  // Beside it at its own height, or below / above it at its left edge, each shifted to fit.
  const auto fitX = [&](int x) { return std::max(screen.left(), std::min(x, screen.right() + 1 - size.width())); };
  const auto fitY = [&](int y) { return std::max(screen.top(), std::min(y, screen.bottom() + 1 - size.height())); };
  // Example: avoid at (100,100) sized 200x150, a 300x200 window and a 1920x1080 screen give the
  // first try (304,100), which fits and is returned.
  const QPoint tries[4] = {
      {avoid.right() + 1 + gap, fitY(avoid.top())},
      {avoid.left() - gap - size.width(), fitY(avoid.top())},
      {fitX(avoid.left()), avoid.bottom() + 1 + gap},
      {fitX(avoid.left()), avoid.top() - gap - size.height()},
  };
  for (const QPoint& p : tries) {
    const QRect r(p, size);
    if (screen.contains(r) && !r.intersects(avoid)) return p;
  }
  return std::nullopt;
}

void Form::unload() { close(); }

void Form::place(QWidget* child, int left, int top, int width, int height) {
  child->setGeometry(TwipsRect(left, top, width, height));
}

void Form::setBackColor(const QColor& color) {
  backColor_ = color;
  QPalette p = palette();
  p.setColor(QPalette::Window, color);
  setPalette(p);
  setAutoFillBackground(true);
}

void Form::setNoMaximize() {
  // CustomizeWindowHint makes the listed hints replace the default set; Qt hides a shown window
  // when its flags change, so this belongs before show.
  setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint) &
                 ~Qt::WindowMaximizeButtonHint);
}

void Form::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  onResize();
}

void Form::closeEvent(QCloseEvent* event) {
  bool cancel = false;
  onQueryUnload(cancel);
  if (cancel) {
    event->ignore();
    return;
  }
  onUnload();
  event->accept();
  emit unloaded();
}

}  // namespace quelbo::platform
