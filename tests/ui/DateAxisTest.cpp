#include "mainwindow/DateAxis.h"

#include <gtest/gtest.h>

#include "platform/AppSetup.h"
#include "platform/PictureBox.h"

namespace quelbo {
namespace {

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kGrey = qRgb(128, 128, 128);
const QRgb kMagenta = qRgb(255, 0, 255);
const QRgb kWhite = qRgb(255, 255, 255);

struct AxisBox {
  AxisBox() {
    box.setFont(platform::GothicFont(9.75));
    box.setBackColor(Qt::black);
    box.setGeometry(0, 0, 600, 480);
    box.setScale(0, 110, 300, -10);  // slot first + k at pixel column 2k
  }
  int count(int x, int y0, int y1, QRgb colour) {
    int n = 0;
    for (int y = y0; y <= y1; ++y) n += box.image().pixel(x, y) == colour;
    return n;
  }
  bool anyIn(QRect r, QRgb colour) {
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (box.image().pixel(x, y) == colour) return true;
    return false;
  }
  platform::PictureBox box;
};

// Weekly entries (yymmdd) from slot 50: February, two March weeks, April, December, two January
// weeks, an empty entry and a March of a later year.
Series Dates() {
  Series d{};
  const int32_t entries[] = {40227, 40305, 40312, 40402, 41231, 50107, 50114, 0, 60303};
  for (int k = 0; k < 9; ++k) d[50 + k] = static_cast<float>(entries[k]);
  return d;
}

TEST(DateAxis, MarksTheQuarterAndTheNewYear) {
  AxisBox a;
  const Series dates = Dates();
  DrawDateAxis(kWeekly, a.box, dates, 110, -10, 50, 300);

  // First March week (x 1, column 2): a dotted grey line over the whole height and "3" at the top.
  EXPECT_GT(a.count(2, 0, 479, kGrey), 200);
  EXPECT_LT(a.count(2, 0, 479, kGrey), 280);
  EXPECT_TRUE(a.anyIn(QRect(3, 0, 10, 16), kWhite));
  // The second March week and April get nothing; December does.
  EXPECT_EQ(a.count(4, 0, 479, kGrey), 0);
  EXPECT_EQ(a.count(6, 0, 479, kGrey), 0);
  EXPECT_GT(a.count(8, 0, 479, kGrey), 200);
  // The first week of 2005 (x 5, column 10): a dotted magenta line and "05" standing on the bottom.
  EXPECT_GT(a.count(10, 0, 479, kMagenta), 200);
  EXPECT_TRUE(a.anyIn(QRect(11, 464, 12, 16), kMagenta));
  EXPECT_FALSE(a.anyIn(QRect(11, 300, 12, 150), kMagenta));
  // The first slot never gets a mark, and marks stop at the empty entry (x 7) for good.
  EXPECT_EQ(a.count(0, 0, 479, kGrey) + a.count(0, 0, 479, kMagenta), 0);
  EXPECT_EQ(a.count(16, 0, 440, kGrey) + a.count(16, 0, 440, kMagenta), 0);  // above the "05"
  EXPECT_FALSE(a.anyIn(QRect(30, 0, 570, 480), kMagenta));
  EXPECT_EQ(a.box.lineStyle(), platform::PictureBox::LineStyle::Solid);
}

TEST(DateAxis, OtherKindsGetYearLinesOnly) {
  AxisBox a;
  DrawDateAxis(kMonthly, a.box, Dates(), 110, -10, 50, 300);
  EXPECT_EQ(a.count(2, 0, 479, kGrey), 0);
  EXPECT_GT(a.count(10, 0, 479, kMagenta), 200);
  EXPECT_EQ(a.box.image().pixel(2, 1), kBlack);
}

}  // namespace
}  // namespace quelbo
