/*
 * Keeps a picture box's drawing in an RGB32 backing image sized in device pixels. Each drawing
 * call maps user units through toDevice into that image, paints there and asks for a repaint;
 * paintEvent only copies the image out and draws the line controls on top. surface() regrows the
 * image lazily, and every drawing, measuring and painting path calls it first. A line control
 * registers itself in its box's list, and whichever of the two is destroyed first detaches the
 * other.
 */
#include "platform/PictureBox.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/Units.h"

namespace quelbo::platform {

namespace {

// Rounds halves upward, negatives too: 2.5 gives 3 and -0.5 gives 0, where std::lround would give
// -1.
int RoundPixel(double v) { return static_cast<int>(std::floor(v + 0.5)); }

QPen LinePen(const QColor& color, PictureBox::LineStyle style) {
  QPen pen(color, 0);  // cosmetic: one pixel whatever the transform
  if (style == PictureBox::LineStyle::Dotted) pen.setDashPattern({1, 1});
  return pen;
}

}  // namespace

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  // The paint event covers the whole widget with the backing image, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
}

PictureBox::~PictureBox() {
  // Controls that outlive the box are cut loose: their setters then do nothing and their end
  // points read as 0.
  for (LineControl* l : lines_) l->owner_ = nullptr;
}

void PictureBox::setBackColor(const QColor& color) {
  backColor_ = color;
  QPalette p = palette();
  p.setColor(QPalette::Window, color);
  setPalette(p);
}

void PictureBox::setForeColorIndex(int paletteIndex) { foreColor_ = PaletteColor(paletteIndex); }

void PictureBox::setScale(double left, double top, double right, double bottom) {
  scaleLeft_ = left;
  scaleTop_ = top;
  scaleWidth_ = right - left;
  scaleHeight_ = bottom - top;
}

void PictureBox::resetScale() { scaleLeft_ = scaleTop_ = scaleWidth_ = scaleHeight_ = 0; }

double PictureBox::pixelRatio() const { return pixelRatio_ > 0 ? pixelRatio_ : devicePixelRatioF(); }

void PictureBox::setPixelRatio(double ratio) {
  pixelRatio_ = ratio;
  update();
}

QImage& PictureBox::surface() {
  const double r = pixelRatio();
  // Rounded from the widget size times the ratio, and never below 1 x 1, even for an empty widget:
  // 101 x 40 at a ratio of 1.5 gives 152 x 60.
  const QSize want(std::max(1, static_cast<int>(std::lround(std::max(1, width()) * r))),
                   std::max(1, static_cast<int>(std::lround(std::max(1, height()) * r))));
  // On a resize the old drawing stays at the top-left, cropped when the image gets smaller, and
  // any new area takes the background colour.
  if (image_.size() != want) {
    QImage fresh(want, QImage::Format_RGB32);
    fresh.fill(backColor_);
    if (!image_.isNull()) {
      QPainter p(&fresh);
      p.drawImage(0, 0, image_);
    }
    image_ = std::move(fresh);
  }
  return image_;
}

QPoint PictureBox::toDevice(double x, double y) {
  const QImage& img = surface();
  const double r = pixelRatio();
  // Without a scale, widget pixels times the ratio; with one, the scale's span covers the image's
  // device width: setScale(0, 0, 10, 10) on a 100-pixel-wide widget at ratio 2 sends x = 5 to 5 x
  // 200 / 10 = 100.
  const double px = scaleWidth_ == 0 ? x * r : (x - scaleLeft_) * img.width() / scaleWidth_;
  const double py = scaleHeight_ == 0 ? y * r : (y - scaleTop_) * img.height() / scaleHeight_;
  return QPoint(RoundPixel(px), RoundPixel(py));
}

double PictureBox::toPixelX(double x) const {
  const int w = std::max(1, width());
  return scaleWidth_ == 0 ? x : (x - scaleLeft_) * w / scaleWidth_;
}

double PictureBox::toPixelY(double y) const {
  const int h = std::max(1, height());
  return scaleHeight_ == 0 ? y : (y - scaleTop_) * h / scaleHeight_;
}

QPoint PictureBox::toPixel(double x, double y) const {
  return QPoint(RoundPixel(toPixelX(x)), RoundPixel(toPixelY(y)));
}

double PictureBox::toUserX(double px) const {
  const int w = std::max(1, width());
  return scaleWidth_ == 0 ? px : scaleLeft_ + px * scaleWidth_ / w;
}

double PictureBox::toUserY(double py) const {
  const int h = std::max(1, height());
  return scaleHeight_ == 0 ? py : scaleTop_ + py * scaleHeight_ / h;
}

void PictureBox::line(double x1, double y1, double x2, double y2) { line(x1, y1, x2, y2, foreColor_); }

void PictureBox::line(double x1, double y1, double x2, double y2, const QColor& color) {
  const QPoint a = toDevice(x1, y1), b = toDevice(x2, y2);
  QPainter p(&surface());
  p.setPen(LinePen(color, lineStyle_));
  p.drawLine(a, b);
  update();
}

void PictureBox::box(double x1, double y1, double x2, double y2, const QColor& color, bool filled) {
  // Not QRect::normalized(), which drops a pixel on each swapped side.
  const QPoint a = toDevice(x1, y1), b = toDevice(x2, y2);
  const QRect r(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
  QPainter p(&surface());
  if (filled || r.width() <= 2 || r.height() <= 2) {
    // A box two pixels thin or less is all border.
    p.fillRect(r, color);
  } else {
    p.setPen(LinePen(color, lineStyle_));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));  // drawRect strokes one pixel past the rectangle
  }
  update();
}

void PictureBox::printText(double x, double y, const QString& text) {
  const QPoint at = toDevice(x, y);
  QImage& img = surface();
  const double r = pixelRatio();
  QPainter p(&img);
  // Glyphs rendered at the device size, placed in widget pixels.
  p.scale(r, r);
  // Solid pixels in the exact colour, as on the classic screen.
  QFont f = font();
  f.setStyleStrategy(QFont::NoAntialias);
  p.setFont(f);
  p.setPen(foreColor_);
  const QFontMetricsF fm(font(), &img);
  // `at` is in device pixels, so it is divided back into widget pixels for the scaled painter;
  // adding the ascent puts the top of the text, not its baseline, at (x, y).
  p.drawText(QPointF(at.x() / r, at.y() / r + fm.ascent()), text);
  update();
}

double PictureBox::textWidth(const QString& text) {
  QImage& img = surface();
  const double w = QFontMetricsF(font(), &img).horizontalAdvance(text);
  // Widget pixels become user units through the scale's absolute span, so a reversed axis still
  // gives a positive width.
  return scaleWidth_ == 0 ? w : w * std::fabs(scaleWidth_) / std::max(1, width());
}

double PictureBox::textHeight(const QString& /*text*/) {
  QImage& img = surface();
  const double h = QFontMetricsF(font(), &img).height();
  return scaleHeight_ == 0 ? h : h * std::fabs(scaleHeight_) / std::max(1, height());
}

void PictureBox::cls() {
  surface().fill(backColor_);
  update();
}

const QImage& PictureBox::image() { return surface(); }

QImage PictureBox::renderedImage() {
  // A copy, so the line controls are never burnt into the backing image.
  QImage img = surface().copy();
  QPainter p(&img);
  paintLines(p);
  return img;
}

void PictureBox::paintLines(QPainter& painter) {
  const double r = pixelRatio();
  for (const LineControl* l : lines_) {
    if (!l->visible_) continue;
    painter.setPen(QPen(l->color_, 0));
    painter.drawLine(QPoint(RoundPixel(l->px1_ * r), RoundPixel(l->py1_ * r)),
                     QPoint(RoundPixel(l->px2_ * r), RoundPixel(l->py2_ * r)));
  }
}

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Device pixels one to one: the drawing is not scaled up on a high-density screen.
  const double r = pixelRatio();
  // The painter works in logical pixels; scaling it down by the ratio lays each image pixel on one
  // device pixel.
  if (r != 1) p.scale(1 / r, 1 / r);
  p.drawImage(0, 0, surface());
  paintLines(p);
}

void PictureBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Regrows the backing image at once, keeping the drawing, so the image matches the new size
  // before anything is drawn.
  surface();
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
  if (onMouseMove) onMouseMove(event->buttons(), toUserX(event->position().x()), toUserY(event->position().y()));
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  if (onMouseDown) onMouseDown(event->button(), toUserX(event->position().x()), toUserY(event->position().y()));
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
  if (onMouseUp) onMouseUp(event->button(), toUserX(event->position().x()), toUserY(event->position().y()));
}

void PictureBox::keyPressEvent(QKeyEvent* event) {
  if (onKeyDown) onKeyDown(event->key());
  event->accept();
}

LineControl::LineControl(PictureBox& owner, const QColor& color) : owner_(&owner), color_(color) {
  owner.lines_.push_back(this);
}

LineControl::~LineControl() {
  if (owner_) std::erase(owner_->lines_, this);
}

void LineControl::setPoints(double x1, double y1, double x2, double y2) {
  if (!owner_) return;
  // Converted at the present scale: a later setScale leaves the drawn line where it is but changes
  // what x1() and the other getters read back.
  px1_ = owner_->toPixelX(x1);
  py1_ = owner_->toPixelY(y1);
  px2_ = owner_->toPixelX(x2);
  py2_ = owner_->toPixelY(y2);
  owner_->update();
}

double LineControl::x1() const { return owner_ ? owner_->toUserX(px1_) : 0; }
double LineControl::y1() const { return owner_ ? owner_->toUserY(py1_) : 0; }
double LineControl::x2() const { return owner_ ? owner_->toUserX(px2_) : 0; }
double LineControl::y2() const { return owner_ ? owner_->toUserY(py2_) : 0; }

void LineControl::setColor(const QColor& color) {
  color_ = color;
  if (owner_) owner_->update();
}

void LineControl::setVisible(bool visible) {
  visible_ = visible;
  if (owner_) owner_->update();
}

}  // namespace quelbo::platform
