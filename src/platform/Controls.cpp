/*
 * Draws and sizes the form controls on top of the standard Qt widgets. Colours go into a widget's
 * own palette through SetRole, one role at a time, while the command button paints itself by hand
 * from its stored colour instead of through the style. Labels and picture controls resize to their
 * content only while auto-size is on or stretching is off, so setting the caption or picture is
 * what triggers the resize.
 */
#include "platform/Controls.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace quelbo::platform {

namespace {

// Copies the widget's palette, changes one role and sets it back, so every other role the widget
// already had stays as it was.
void SetRole(QWidget* w, QPalette::ColorRole role, const QColor& color) {
  QPalette p = w->palette();
  p.setColor(role, color);
  w->setPalette(p);
}

}  // namespace

CommandButton::CommandButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
  // Not auto-default, so taking the focus inside a dialog does not make it the dialog's default
  // button; Enter is handled in keyPressEvent instead.
  setAutoDefault(false);
}

void CommandButton::setBackColor(const QColor& color) {
  backColor_ = color;
  // The palette's Button role follows the colour too, though paintEvent fills the face from
  // backColor_ itself.
  SetRole(this, QPalette::Button, color);
  update();
}

void CommandButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.fillRect(r, backColor_);
  // A checked button draws sunken, like a pressed one.
  const bool down = isDown() || isChecked();
  // Raised border: light top-left, dark bottom-right; sunken while pressed.
  const QColor light = down ? QColor(64, 64, 64) : QColor(255, 255, 255);
  const QColor dark = down ? QColor(255, 255, 255) : QColor(64, 64, 64);
  // The inner shade line gives the raised border its depth; when pressed it takes the face colour
  // and disappears.
  const QColor shade = down ? backColor_ : backColor_.darker(140);
  p.setPen(light);
  p.drawLine(r.topLeft(), r.topRight() - QPoint(1, 0));
  p.drawLine(r.topLeft(), r.bottomLeft() - QPoint(0, 1));
  p.setPen(dark);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  p.setPen(shade);
  p.drawLine(r.bottomLeft() + QPoint(1, -1), r.bottomRight() - QPoint(1, 1));
  p.drawLine(r.topRight() + QPoint(-1, 1), r.bottomRight() - QPoint(1, 1));

  QRect textRect = r.adjusted(3, 3, -3, -3);
  // Pressed, the caption moves one pixel down and right along with the sunken border.
  if (down) textRect.translate(1, 1);
  p.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : QColor(128, 128, 128));
  p.setFont(font());
  p.drawText(textRect, Qt::AlignCenter | Qt::TextWordWrap, text());

  // A dotted frame inside the border, from the start and not only after a key has moved the
  // focus: the user must see which button Enter presses.
  if (hasFocus()) {
    QPen pen(QColor(0, 0, 0), 0, Qt::CustomDashLine);
    pen.setDashPattern({1, 1});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(4, 4, -5, -5));
  }
}

void CommandButton::keyPressEvent(QKeyEvent* event) {
  const auto mods = event->modifiers() & ~Qt::KeypadModifier;
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
    // The keypad flag is masked off above, so the keypad's Enter counts as plain Enter; the event
    // is accepted even on a disabled button, so Enter never reaches the parent window.
    if (isEnabled()) click();
    event->accept();
    return;
  }
  QPushButton::keyPressEvent(event);
}

Label::Label(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setTextFormat(Qt::PlainText);
}

void Label::setCaption(const QString& caption) {
  setText(caption);
  if (autoSize_) fitToText();
}

void Label::setAutoSize(bool on) {
  autoSize_ = on;
  if (on) fitToText();
}

void Label::fitToText() {
  // An empty caption takes no room: no stub of background colour.
  if (text().isEmpty()) {
    resize(0, height());
    return;
  }
  adjustSize();
}

void Label::setBackColor(const QColor& color) {
  SetRole(this, QPalette::Window, color);
  setAutoFillBackground(true);
}

void Label::setTransparent() { setAutoFillBackground(false); }

void Label::setForeColor(const QColor& color) { SetRole(this, QPalette::WindowText, color); }

Frame::Frame(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

void Frame::setBackColor(const QColor& color) {
  SetRole(this, QPalette::Window, color);
  setAutoFillBackground(true);
}

OptionButton::OptionButton(const QString& caption, QWidget* parent) : QRadioButton(caption, parent) {}

void OptionButton::setBackColor(const QColor& color) {
  SetRole(this, QPalette::Window, color);
  SetRole(this, QPalette::Button, color);
  setAutoFillBackground(true);
}

ImageControl::ImageControl(QWidget* parent) : QLabel(parent) {
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void ImageControl::setStretch(bool on) {
  stretch_ = on;
  setScaledContents(on);
  // Applying the picture again resizes the control to it once stretching is turned off.
  setPicture(picture_);
}

void ImageControl::setPicture(const QPixmap& picture) {
  picture_ = picture;
  setPixmap(picture_);
  if (!stretch_ && !picture_.isNull()) resize(picture_.size());
}

bool ImageControl::loadPicture(const QString& fileName) {
  QPixmap loaded;
  if (!loaded.load(fileName)) return false;
  setPicture(loaded);
  return true;
}

}  // namespace quelbo::platform
