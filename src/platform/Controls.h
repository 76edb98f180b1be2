#pragma once
// The controls the forms are built from: command buttons that show their colour, labels, option
// buttons in a frame and picture (image) controls.

#include <QColor>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QString>

namespace quelbo::platform {

// A push button drawn flat in its background colour with a raised border (graphical style). A
// caption too wide for the button wraps onto further lines, centred. Enter presses it when it has
// the focus, as Space does.
class CommandButton : public QPushButton {
  Q_OBJECT

 public:
  explicit CommandButton(const QString& caption, QWidget* parent = nullptr);
  void setBackColor(const QColor& color);
  QColor backColor() const { return backColor_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QColor backColor_{224, 224, 224};
};

// A label with its text at the top left. With auto-size on, every caption resizes it to the text;
// an empty caption leaves it no width.
class Label : public QLabel {
  Q_OBJECT

 public:
  explicit Label(const QString& caption, QWidget* parent = nullptr);
  void setCaption(const QString& caption);
  QString caption() const { return text(); }
  void setAutoSize(bool on);
  void setBackColor(const QColor& color);  // opaque background
  void setTransparent();                   // the form shows through
  void setForeColor(const QColor& color);

 private:
  void fitToText();
  bool autoSize_ = false;
};

// A group of option buttons with a background colour.
class Frame : public QGroupBox {
  Q_OBJECT

 public:
  explicit Frame(const QString& caption, QWidget* parent = nullptr);
  void setBackColor(const QColor& color);
};

class OptionButton : public QRadioButton {
  Q_OBJECT

 public:
  explicit OptionButton(const QString& caption, QWidget* parent = nullptr);
  void setBackColor(const QColor& color);
};

// Shows a picture. Without stretching it takes the picture's size; with it, the picture fills the
// control.
class ImageControl : public QLabel {
  Q_OBJECT

 public:
  explicit ImageControl(QWidget* parent = nullptr);
  void setStretch(bool on);
  void setPicture(const QPixmap& picture);
  // Loads a picture file (GIF, PNG, ...). When it cannot be read the present picture stays and the
  // result is false.
  bool loadPicture(const QString& fileName);
  const QPixmap& picture() const { return picture_; }

 private:
  bool stretch_ = false;
  QPixmap picture_;
};

}  // namespace quelbo::platform
