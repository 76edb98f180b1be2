#include "platform/PictureBox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/AppSetup.h"
#include "platform/Units.h"

namespace quelbo::platform {
namespace {

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kCyan = qRgb(0, 255, 255);
const QRgb kWhite = qRgb(255, 255, 255);

// 600 x 480 pixels under the main chart's upper scale: 2 pixels per x unit, 4 per y unit.
struct ChartBox {
  ChartBox() {
    box.setBackColor(Qt::black);
    box.setForeColor(Qt::white);
    box.setGeometry(0, 0, 600, 480);
    box.setScale(0, 110, 300, -10);
  }
  QRgb at(int x, int y) { return box.image().pixel(x, y); }
  PictureBox box;
};

TEST(PictureBox, UserScaleMapsEitherDirection) {
  ChartBox c;
  EXPECT_EQ(c.box.toPixel(0, 110), QPoint(0, 0));
  EXPECT_EQ(c.box.toPixel(300, -10), QPoint(600, 480));  // right and bottom land one past the image
  EXPECT_EQ(c.box.toPixel(12.5, 100), QPoint(25, 40));
  EXPECT_DOUBLE_EQ(c.box.toUserX(25), 12.5);
  EXPECT_DOUBLE_EQ(c.box.toUserY(440), 0);
  c.box.setScale(300, -10, 0, 110);  // both axes reversed
  EXPECT_EQ(c.box.toPixel(300, -10), QPoint(0, 0));
  EXPECT_EQ(c.box.toPixel(250, 0), QPoint(100, 40));
}

TEST(PictureBox, LinesBoxesAndTheirStyles) {
  ChartBox c;
  c.box.line(0, 100, 100, 100);  // row 40, solid, foreground colour
  for (int x = 0; x <= 200; x += 37) EXPECT_EQ(c.at(x, 40), kWhite) << x;

  c.box.setLineStyle(PictureBox::LineStyle::Dotted);
  c.box.line(0, 50, 100, 50, PaletteColor(12));  // row 240: one pixel on, one off
  EXPECT_EQ(c.at(10, 240), kRed);
  EXPECT_EQ(c.at(11, 240), kBlack);
  EXPECT_EQ(c.at(12, 240), kRed);
  c.box.setLineStyle(PictureBox::LineStyle::Solid);

  // Outline: corners (10,90)-(20,70) are pixels (20,80)-(40,160), border only.
  c.box.box(10, 90, 20, 70, PaletteColor(12), false);
  EXPECT_EQ(c.at(20, 120), kRed);
  EXPECT_EQ(c.at(40, 120), kRed);
  EXPECT_EQ(c.at(30, 80), kRed);
  EXPECT_EQ(c.at(30, 160), kRed);
  EXPECT_EQ(c.at(30, 120), kBlack);
  EXPECT_EQ(c.at(41, 120), kBlack);
  EXPECT_EQ(c.at(30, 161), kBlack);

  c.box.box(30, 70, 40, 90, PaletteColor(11), true);  // corners given bottom-up: filled all the same
  EXPECT_EQ(c.at(60, 80), kCyan);
  EXPECT_EQ(c.at(70, 120), kCyan);
  EXPECT_EQ(c.at(80, 160), kCyan);
  EXPECT_EQ(c.at(81, 120), kBlack);

  c.box.box(50, 40, 51, 40, PaletteColor(11), true);  // zero height: one row
  EXPECT_EQ(c.at(101, 280), kCyan);
  EXPECT_EQ(c.at(101, 279), kBlack);

  c.box.cls();
  EXPECT_EQ(c.at(20, 120), kBlack);
}

TEST(PictureBox, TextIsMeasuredInUserUnits) {
  ChartBox c;
  c.box.setFont(GothicFont(9.75));
  c.box.setScale(0, 0, 600, 480);
  const double pxWidth = c.box.textWidth(QStringLiteral("300"));
  const double pxHeight = c.box.textHeight(QStringLiteral("300"));
  EXPECT_GT(pxWidth, 10);
  EXPECT_GT(pxHeight, 10);
  // Half-width digits are half a full-width character.
  EXPECT_DOUBLE_EQ(c.box.textWidth(QStringLiteral("00")), c.box.textWidth(QStringLiteral("日")));

  c.box.setScale(0, 110, 300, -10);
  EXPECT_DOUBLE_EQ(c.box.textWidth(QStringLiteral("300")), pxWidth / 2);
  EXPECT_DOUBLE_EQ(c.box.textHeight(QStringLiteral("300")), pxHeight / 4);

  // Printed with its top-left corner at the point, in the foreground colour.
  c.box.printText(100, 50, QStringLiteral("8"));
  bool inked = false, above = false, left = false;
  for (int y = 240; y < 240 + pxHeight; ++y)
    for (int x = 200; x < 200 + pxWidth; ++x) inked |= c.at(x, y) == kWhite;
  for (int x = 190; x < 220; ++x) above |= c.at(x, 239) != kBlack;
  for (int y = 230; y < 260; ++y) left |= c.at(199, y) != kBlack;
  EXPECT_TRUE(inked);
  EXPECT_FALSE(above);
  EXPECT_FALSE(left);
}

TEST(PictureBox, GrowsKeepingItsDrawingAndNeverShrinksToNothing) {
  PictureBox box;
  box.setBackColor(Qt::black);
  box.setGeometry(0, 0, 50, 40);
  box.line(0, 10, 49, 10, Qt::white);
  box.setGeometry(0, 0, 80, 60);
  EXPECT_EQ(box.image().size(), QSize(80, 60));
  EXPECT_EQ(box.image().pixel(20, 10), kWhite);
  EXPECT_EQ(box.image().pixel(70, 50), kBlack);
  box.setGeometry(0, 0, 0, 0);
  EXPECT_EQ(box.image().size(), QSize(1, 1));
  box.setScale(0, 110, 300, -10);
  box.line(0, 0, 300, 0);  // nothing to see, and no failure
  EXPECT_TRUE(std::isfinite(box.textWidth(QStringLiteral("300"))));
}

TEST(PictureBox, LineControlIsDrawnOverTheDrawingAndSurvivesClearing) {
  ChartBox c;
  LineControl cursor(c.box, PaletteColor(14));
  cursor.setPoints(250, 110, 250, -10);
  EXPECT_DOUBLE_EQ(cursor.x1(), 250);
  EXPECT_DOUBLE_EQ(cursor.y2(), -10);
  c.box.cls();
  const QImage shown = c.box.renderedImage();
  EXPECT_EQ(shown.pixel(500, 0), qRgb(255, 255, 0));
  EXPECT_EQ(shown.pixel(500, 300), qRgb(255, 255, 0));
  EXPECT_EQ(shown.pixel(501, 300), kBlack);
  EXPECT_EQ(c.at(500, 300), kBlack);  // not part of the persistent drawing
}

TEST(PictureBox, MouseAndKeysArriveInUserUnits) {
  ChartBox c;
  Qt::MouseButtons held;
  double mx = -1, my = -1;
  int key = 0;
  c.box.onMouseMove = [&](Qt::MouseButtons b, double x, double y) {
    held = b;
    mx = x;
    my = y;
  };
  c.box.onKeyDown = [&](int k) { key = k; };
  QMouseEvent move(QEvent::MouseMove, QPointF(27, 440), QPointF(27, 440), Qt::NoButton,
                   Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&c.box, &move);
  EXPECT_EQ(held, Qt::LeftButton | Qt::RightButton);
  EXPECT_DOUBLE_EQ(mx, 13.5);
  EXPECT_DOUBLE_EQ(my, 0);
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QCoreApplication::sendEvent(&c.box, &down);
  EXPECT_EQ(key, Qt::Key_Down);
}

}  // namespace
}  // namespace quelbo::platform

namespace quelbo::platform {
namespace {

// A picture on a screen of twice the density: lines and text at device pixels, the user scale and
// the mouse in widget pixels as before.
TEST(PictureBox, DrawsAtTheDevicePixelRatio) {
  ChartBox one, two;
  two.box.setPixelRatio(2);
  for (ChartBox* c : {&one, &two}) {
    c->box.setFont(GothicFont(12));
    c->box.cls();
    c->box.line(0, 50, 300, 50);
    c->box.printText(100, 100, QStringLiteral("88"));
  }
  const QImage& a = one.box.image();
  const QImage& b = two.box.image();
  ASSERT_EQ(a.size(), QSize(600, 480));
  ASSERT_EQ(b.size(), QSize(1200, 960));
  // y 50 is row 240 of the widget: row 480 of the device image, one device pixel thin.
  EXPECT_EQ(a.pixel(300, 240), kWhite);
  EXPECT_EQ(b.pixel(600, 480), kWhite);
  EXPECT_EQ(b.pixel(600, 479), kBlack);
  EXPECT_EQ(b.pixel(600, 481), kBlack);

  // The text covers the same widget area, drawn with twice the pixels each way (not doubled).
  auto inked = [](const QImage& img, QRect r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += img.pixel(x, y) == kWhite;
    return n;
  };
  const int inkA = inked(a, QRect(200, 40, 60, 30));
  const int inkB = inked(b, QRect(400, 80, 120, 60));
  ASSERT_GT(inkA, 0);
  EXPECT_GT(inkB, 2 * inkA);
  // Not a pixel-doubled copy: some 2 x 2 device block is not of one colour.
  bool finer = false;
  for (int y = 80; y < 140 && !finer; y += 2)
    for (int x = 400; x < 520 && !finer; x += 2)
      finer = b.pixel(x, y) != b.pixel(x + 1, y) || b.pixel(x, y) != b.pixel(x, y + 1);
  EXPECT_TRUE(finer);

  // Measures, the mouse and line controls keep to widget pixels.
  EXPECT_DOUBLE_EQ(two.box.textWidth(QStringLiteral("88")), one.box.textWidth(QStringLiteral("88")));
  EXPECT_DOUBLE_EQ(two.box.toUserX(25), 12.5);
  LineControl cursor(two.box, kRed);
  cursor.setPoints(100, 110, 100, -10);
  EXPECT_DOUBLE_EQ(cursor.x1(), 100);
  const QImage shown = two.box.renderedImage();
  EXPECT_EQ(shown.pixel(400, 300), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(401, 300), kBlack);
}

}  // namespace
}  // namespace quelbo::platform
