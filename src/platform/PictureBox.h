#pragma once
// A drawing surface with a user scale and persistent drawing: every drawing call goes into a
// backing image, which paint events only copy to the screen. Line controls are drawn over it.
//
// On a high-density screen the backing image has the screen's device pixels, so lines stay one
// device pixel thin and text is drawn sharp at the larger size; the user scale, text measures and
// mouse positions stay in the widget's own (logical) pixels.

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace quelbo::platform {

class LineControl;

class PictureBox : public QWidget {
  Q_OBJECT

 public:
  enum class LineStyle { Solid, Dotted };

  explicit PictureBox(QWidget* parent = nullptr);
  ~PictureBox() override;

  void setBackColor(const QColor& color);
  QColor backColor() const { return backColor_; }
  // Colour of lines, boxes and text drawn without a colour of their own.
  void setForeColor(const QColor& color) { foreColor_ = color; }
  void setForeColorIndex(int paletteIndex);
  void setLineStyle(LineStyle style) { lineStyle_ = style; }
  LineStyle lineStyle() const { return lineStyle_; }

  // User scale: (left, top) is the top-left corner, (right, bottom) the bottom-right one; either axis
  // may run backwards (a top above the bottom gives an upward y axis). The right and bottom values
  // land on pixel W and H, one past the last pixel column and row.
  void setScale(double left, double top, double right, double bottom);
  // Plain pixels, origin top-left.
  void resetScale();

  // Device pixels per widget pixel of the backing image: the screen's ratio, unless set (> 0).
  double pixelRatio() const;
  void setPixelRatio(double ratio);

  // User units to widget pixels (unrounded and rounded) and back.
  double toPixelX(double x) const;
  double toPixelY(double y) const;
  QPoint toPixel(double x, double y) const;
  double toUserX(double px) const;
  double toUserY(double py) const;

  // Drawing, in user units, into the backing image.
  void line(double x1, double y1, double x2, double y2);  // in the foreground colour
  void line(double x1, double y1, double x2, double y2, const QColor& color);
  // Both corners included; an outline box strokes the rectangle's border pixels.
  void box(double x1, double y1, double x2, double y2, const QColor& color, bool filled);
  // Text with its top-left corner at (x, y), in the foreground colour, transparent background.
  void printText(double x, double y, const QString& text);
  // Extent of `text` in the widget's font, in user units (always positive).
  double textWidth(const QString& text);
  double textHeight(const QString& text);
  // Erases the drawing to the background colour.
  void cls();

  // The drawing alone, and the drawing with the line controls over it (what the screen shows), in
  // device pixels.
  const QImage& image();
  QImage renderedImage();

  // Event hooks. Mouse positions are in the current user scale; `buttons` are the buttons held.
  std::function<void(Qt::MouseButtons buttons, double x, double y)> onMouseMove;
  std::function<void(Qt::MouseButton button, double x, double y)> onMouseDown;
  std::function<void(Qt::MouseButton button, double x, double y)> onMouseUp;
  std::function<void(int key)> onKeyDown;  // Qt::Key codes

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class LineControl;
  // The backing image at the widget's present size in device pixels (at least 1 x 1), the old
  // drawing kept.
  QImage& surface();
  // User units to device pixels of the backing image.
  QPoint toDevice(double x, double y);
  // Line controls, in device pixels.
  void paintLines(QPainter& painter);

  QImage image_;
  QColor backColor_{Qt::white};
  QColor foreColor_{Qt::black};
  LineStyle lineStyle_ = LineStyle::Solid;
  double scaleLeft_ = 0, scaleTop_ = 0, scaleWidth_ = 0, scaleHeight_ = 0;  // 0: pixels
  double pixelRatio_ = 0;  // 0: the screen's
  std::vector<LineControl*> lines_;
};

// A line drawn by its picture box over the drawing; clearing the picture does not erase it.
class LineControl {
 public:
  LineControl(PictureBox& owner, const QColor& color);
  ~LineControl();
  LineControl(const LineControl&) = delete;
  LineControl& operator=(const LineControl&) = delete;

  // End points in the owner's user scale as it stands now.
  void setPoints(double x1, double y1, double x2, double y2);
  double x1() const;
  double y1() const;
  double x2() const;
  double y2() const;

  void setColor(const QColor& color);
  QColor color() const { return color_; }
  void setVisible(bool visible);
  bool isVisible() const { return visible_; }

 private:
  friend class PictureBox;
  PictureBox* owner_;
  QColor color_;
  bool visible_ = true;
  // Kept in unrounded pixels, so that reading back in the same scale gives what was set.
  double px1_ = 0, py1_ = 0, px2_ = 0, py2_ = 0;
};

}  // namespace quelbo::platform
