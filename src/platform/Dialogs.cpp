/*
 * Shows the real message, question, input and file boxes, each one modal, through exec or Qt's
 * static helpers. Message and question boxes use a QMessageBox subclass. After the box has sized
 * itself, it turns off word wrap on the text label and fits the box to the unwrapped text, as long
 * as the longest line fits within four fifths of the screen.
 */
#include "platform/Dialogs.h"

#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>

namespace quelbo::platform {

namespace {

// The standard box wraps any text wider than half the screen, breaking Japanese lines inside words
// and paths anywhere. Our messages break their own lines: keep them whole while they fit.
class MessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  // The box sizes itself on showing and on every layout request: unwrap after each.
  bool event(QEvent* event) override {
    // The base class handles the event first, so the unwrap sees the size the box has just given
    // itself and overrides it.
    const bool handled = QMessageBox::event(event);
    if ((event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) && !unwrapping_) {
      // The flag stops events sent while unwrap changes the label and layout from starting another
      // unwrap inside this one.
      unwrapping_ = true;
      unwrap();
      unwrapping_ = false;
    }
    return handled;
  }

 private:
  void unwrap() {
    // The label is found by the object name QMessageBox gives its text label; if it is missing or
    // already does not wrap, nothing changes.
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label || !label->wordWrap()) return;
    int widest = 0;
    const QFontMetrics fm(label->font());
    for (const QString& line : label->text().split(QLatin1Char('\n')))
      widest = std::max(widest, fm.horizontalAdvance(line));
    const QScreen* s = screen();
    // Example: with 1920 available pixels the limit is 1536, so a message with a 1600-pixel line
    // keeps the standard wrapping.
    if (s && widest > s->availableGeometry().width() * 4 / 5) return;
    label->setWordWrap(false);
    // The size limits are lifted before the layout is recomputed; then the box is fixed at the
    // unwrapped size hint.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    layout()->activate();
    setFixedSize(layout()->totalSizeHint());
  }

  bool unwrapping_ = false;
};

}  // namespace

void WindowDialogs::message(QWidget* owner, const QString& text, const QString& title, MessageIcon icon) {
  MessageBox box(owner);
  box.setWindowTitle(title);
  box.setText(text);
  switch (icon) {
    case MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageIcon::Critical: box.setIcon(QMessageBox::Critical); break;
  }
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

bool WindowDialogs::confirm(QWidget* owner, const QString& text, const QString& title) {
  MessageBox box(owner);
  box.setWindowTitle(title);
  box.setText(text);
  box.setIcon(QMessageBox::Warning);
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

QString WindowDialogs::input(QWidget* owner, const QString& prompt, const QString& title,
                             const QString& defaultAnswer) {
  bool ok = false;
  QString answer = QInputDialog::getText(owner, title, prompt, QLineEdit::Normal, defaultAnswer, &ok);
  // Cancel gives an empty text, and so does an accepted empty answer; callers cannot tell the two
  // apart.
  return ok ? answer : QString();
}

QStringList WindowDialogs::chooseFiles(QWidget* owner, const QString& title, const QString& filter) {
  return QFileDialog::getOpenFileNames(owner, title, QString(), filter);
}

QString WindowDialogs::chooseFolder(QWidget* owner, const QString& title) {
  return QFileDialog::getExistingDirectory(owner, title);
}

}  // namespace quelbo::platform
