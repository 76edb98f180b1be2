#include "platform/Form.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include "platform/Units.h"

namespace quelbo::platform {

Form::Form(const QString& caption, int widthTwips, int heightTwips, const QColor& backColor,
           QWidget* parent)
    : QWidget(parent, Qt::Window), outerSize_(Px(widthTwips), Px(heightTwips)) {
  setWindowTitle(caption);
  setBackColor(backColor);
  resize(std::max(1, outerSize_.width() - kFrameWidth), std::max(1, outerSize_.height() - kFrameHeight));
}

void Form::load() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move(s.left() + (s.width() - outerSize_.width()) / 2, s.top() + (s.height() - outerSize_.height()) / 2);
  }
  onLoad();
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
