#include "results/ui/StockChartWindow.h"

#include <gtest/gtest.h>

#include <QCheckBox>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "ResultWindowFixture.h"
#include "platform/AppSetup.h"
#include "platform/Controls.h"
#include "platform/Grid.h"
#include "platform/PictureBox.h"
#include "platform/Units.h"
#include "results/ui/IndexChartWindow.h"
#include "results/ui/CandleChartDrawing.h"

namespace quelbo {
namespace {

using testing::ResultDb;

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kCyan = qRgb(0, 255, 255);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kGrey = qRgb(128, 128, 128);
const QRgb kMagenta = qRgb(255, 0, 255);

int CountInColumn(const QImage& img, int x, int y0, int y1, QRgb colour) {
  int n = 0;
  for (int y = y0; y <= y1; ++y) n += img.pixel(x, y) == colour;
  return n;
}

bool AnyPixel(const QImage& img, QRgb colour) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) == colour) return true;
  return false;
}

bool AllPixels(const QImage& img, QRgb colour) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != colour) return false;
  return true;
}

// A result list on the database, its chart opened by a double-click on `row`.
struct ListAndChart {
  ListAndChart(ResultDb& db, int row, ResultWindow::Variant v = ResultWindow::Variant::ShortSearch) {
    list = new ResultWindow(v, db.state, db.dialogs);
    list->load();
    doubleClick(row);
    chart = list->chartWindow();
  }
  ~ListAndChart() {
    testing::CloseAndFlush(list);
    delete list.data();
  }
  void doubleClick(int row) {
    platform::Grid& g = grid();
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, g.viewport()->mapFrom(&g, g.cellRect(row, 2).center()));
  }
  platform::Grid& grid() { return list->MSFlexGrid1(); }
  QImage picture() { return chart->Picture1().image(); }
  // Pixel column of the search-week marker on the weekly chart.
  int markerColumn() {
    const double x = 5.0 * (ResultDb::kSearchSlot - chart->layout().startBar) + 5.0 / 3;
    return chart->Picture1().toPixel(x, 0).x();
  }

  QPointer<ResultWindow> list;
  QPointer<StockChartWindow> chart;
};

TEST(StockChartWindow, DoubleClickOpensTheChartOfTheSelectedRow) {
  ResultDb db;
  ListAndChart lc(db, 2);
  ASSERT_TRUE(lc.chart);
  StockChartWindow& c = *lc.chart;
  EXPECT_TRUE(c.isVisible());
  EXPECT_EQ(c.windowTitle(), QStringLiteral("空売り検索結果　銘柄チャート"));
  EXPECT_EQ(c.backColor(), QColor(0, 128, 128));
  EXPECT_EQ(c.Label1().caption(), QStringLiteral("1302ソニー表"));
  EXPECT_EQ(c.SelectedRow(), 2);
  EXPECT_EQ(c.SelectedCode(), 1302);
  EXPECT_EQ(c.SelectedName(), Utf8ToCp932("ソニー表"));
  EXPECT_TRUE(c.periodOption(kWeekly).isChecked());
  EXPECT_EQ(db.state.Bars.PeriodKind, kWeekly);
  EXPECT_EQ(c.layout().startBar, 115);
  // Lows 301.. and highs ..630 of the stock, adjusted prices in place of the raw ones.
  EXPECT_FLOAT_EQ(c.layout().range.top, 630.0f * 1.05f);
  EXPECT_FLOAT_EQ(c.layout().range.bottom, 415.0f * 0.95f);
  EXPECT_EQ(c.button(StockChartWindow::Button::Previous).text(), QStringLiteral("前銘柄"));
  EXPECT_EQ(c.button(StockChartWindow::Button::Next).geometry(), QRect(608, 16, 81, 25));
  EXPECT_EQ(c.Picture1().geometry().top(), 56);
  EXPECT_EQ(c.Picture1().width(), c.width());

}

TEST(StockChartWindow, DoubleClickOnAnotherRowShowsItInTheOpenWindow) {
  ResultDb db;
  ListAndChart lc(db, 2);
  ASSERT_TRUE(lc.chart);
  StockChartWindow& c = *lc.chart;
  c.showMinimized();
  lc.doubleClick(1);
  EXPECT_EQ(lc.list->chartWindow(), &c);
  EXPECT_FALSE(c.isMinimized());
  EXPECT_EQ(c.SelectedRow(), 1);
  EXPECT_EQ(c.Label1().caption(), QStringLiteral("1301極洋"));
  EXPECT_FLOAT_EQ(c.layout().range.top, 520.0f * 1.05f);
  // Stepping goes on from the row double-clicked.
  c.button(StockChartWindow::Button::Next).click();
  EXPECT_EQ(c.Label1().caption(), QStringLiteral("1302ソニー表"));
  EXPECT_EQ(lc.grid().row(), 2);
}

TEST(StockChartWindow, TwoChartWindowsStepThroughTheirOwnLists) {
  ResultDb db;
  // Velkors.csv: 1301, 1302, 1303; Velkors2.csv: 1302, 1301.
  ListAndChart search(db, 1);
  ListAndChart high(db, 1, ResultWindow::Variant::HighZone);
  ASSERT_TRUE(search.chart);
  ASSERT_TRUE(high.chart);
  StockChartWindow& a = *search.chart;
  StockChartWindow& b = *high.chart;

  a.button(StockChartWindow::Button::Next).click();
  a.button(StockChartWindow::Button::Next).click();
  EXPECT_EQ(a.Label1().caption(), QStringLiteral("1303ポンプ"));
  EXPECT_EQ(search.grid().row(), 3);
  // The other window and its list have not moved, and step from their own row.
  EXPECT_EQ(b.SelectedRow(), 1);
  EXPECT_EQ(high.grid().row(), 1);
  EXPECT_EQ(b.Label1().caption(), QStringLiteral("1302ソニー表"));
  b.button(StockChartWindow::Button::Previous).click();  // already its first row
  EXPECT_EQ(b.SelectedRow(), 1);
  b.button(StockChartWindow::Button::Next).click();
  EXPECT_EQ(b.Label1().caption(), QStringLiteral("1301極洋"));
  EXPECT_EQ(high.grid().row(), 2);
  b.button(StockChartWindow::Button::Next).click();  // its last row
  EXPECT_EQ(b.SelectedRow(), 2);

  EXPECT_EQ(search.grid().row(), 3);
  a.button(StockChartWindow::Button::Previous).click();
  EXPECT_EQ(a.SelectedRow(), 2);
  EXPECT_EQ(a.Label1().caption(), QStringLiteral("1302ソニー表"));
  EXPECT_EQ(high.grid().row(), 2);
}

TEST(StockChartWindow, SecondListHasItsOwnChartWindow) {
  ResultDb db;
  ListAndChart lc(db, 2, ResultWindow::Variant::HighZone);
  ASSERT_TRUE(lc.chart);
  EXPECT_EQ(lc.chart->windowTitle(), QStringLiteral("高値圏銘柄選定結果　銘柄チャート"));
  EXPECT_EQ(lc.chart->backColor(), QColor(0, 128, 0));
  EXPECT_EQ(lc.chart->Label1().caption(), QStringLiteral("1301極洋"));
}

// Weekly bars always mark the search week; daily and monthly bars mark its day and month with the
// plan, which "売買目安" turns off.
TEST(StockChartWindow, SearchWeekMarkerOnWeeklyBarsItsDayAndMonthWithThePlan) {
  ResultDb db;
  ListAndChart lc(db, 1);
  ASSERT_TRUE(lc.chart);
  StockChartWindow& c = *lc.chart;
  const int h = lc.picture().height();
  EXPECT_GT(CountInColumn(lc.picture(), lc.markerColumn(), 0, h - 1, kYellow), h / 2);

  c.periodOption(kDaily).click();
  EXPECT_EQ(db.state.Bars.PeriodKind, kDaily);
  EXPECT_FALSE(c.layout().range.empty());
  EXPECT_FLOAT_EQ(c.layout().range.top, 115 * 1.05f);
  EXPECT_FALSE(AnyPixel(lc.picture(), kYellow));  // the search week lies before the daily calendar

  c.periodOption(kMonthly).click();
  EXPECT_EQ(db.state.Bars.PeriodKind, kMonthly);
  EXPECT_FLOAT_EQ(c.layout().range.top, 1150 * 1.05f);
  EXPECT_TRUE(AnyPixel(lc.picture(), kYellow));
  c.planBox().setChecked(false);
  EXPECT_FALSE(AnyPixel(lc.picture(), kYellow));
  c.planBox().setChecked(true);

  c.periodOption(kWeekly).click();
  EXPECT_EQ(db.state.Bars.PeriodKind, kWeekly);
  EXPECT_GT(CountInColumn(lc.picture(), lc.markerColumn(), 0, h - 1, kYellow), h / 2);
}

TEST(StockChartWindow, KeepsItsPeriodWhenAnotherWindowSwitchesTheCalendar) {
  ResultDb db;
  ListAndChart lc(db, 1);
  ASSERT_TRUE(lc.chart);
  lc.chart->periodOption(kMonthly).click();
  // The main window or a list loads the weekly calendar meanwhile.
  db.state.Bars.PeriodKind = kWeekly;
  LoadCalendar(db.state.DataRoot, db.state.Bars);
  lc.chart->ButtonClick(StockChartWindow::Button::Next);
  EXPECT_TRUE(lc.chart->periodOption(kMonthly).isChecked());
  EXPECT_EQ(db.state.Bars.PeriodKind, kMonthly);
  EXPECT_FALSE(AnyPixel(lc.picture(), kYellow));
}

TEST(StockChartWindow, SteppingMovesTheListAndStopsAtBothEnds) {
  ResultDb db;
  ListAndChart lc(db, 1);
  ASSERT_TRUE(lc.chart);
  StockChartWindow& c = *lc.chart;

  c.button(StockChartWindow::Button::Previous).click();  // already the first data row
  EXPECT_EQ(c.SelectedRow(), 1);
  EXPECT_EQ(lc.grid().row(), 1);
  EXPECT_EQ(c.Label1().caption(), QStringLiteral("1301極洋"));

  c.button(StockChartWindow::Button::Next).click();
  EXPECT_EQ(c.SelectedRow(), 2);
  EXPECT_EQ(lc.grid().row(), 2);
  EXPECT_EQ(c.Label1().caption(), QStringLiteral("1302ソニー表"));
  c.button(StockChartWindow::Button::Next).click();
  c.button(StockChartWindow::Button::Next).click();  // already the last row
  EXPECT_EQ(c.SelectedRow(), 3);
  EXPECT_EQ(lc.grid().row(), 3);
  EXPECT_EQ(c.Label1().caption(), QStringLiteral("1303ポンプ"));

  // Steps start from the shown stock, not from a row chosen in the list meanwhile.
  lc.grid().setRow(1);
  c.button(StockChartWindow::Button::Previous).click();
  EXPECT_EQ(c.SelectedRow(), 2);
  EXPECT_EQ(lc.grid().row(), 2);
}

TEST(StockChartWindow, StockWithoutBarsShowsItsNameOverAnEmptyChart) {
  ResultDb db;
  ListAndChart lc(db, 1);
  ASSERT_TRUE(lc.chart);
  // A period switch reads the list's current row again.
  lc.grid().setRow(3);
  lc.chart->periodOption(kDaily).click();
  EXPECT_EQ(lc.chart->Label1().caption(), QStringLiteral("1303ポンプ"));
  EXPECT_EQ(lc.chart->SelectedCode(), 1303);
  EXPECT_TRUE(lc.chart->layout().range.empty());
  EXPECT_TRUE(AllPixels(lc.picture(), kBlack));
}

TEST(StockChartWindow, ListWithoutStocksOpensNoChart) {
  ResultDb db;
  db.writeResult("Velkors.csv", db.searchDate, 0, {});
  ListAndChart lc(db, 0);
  EXPECT_EQ(lc.grid().rows(), 1);
  lc.list->GridDblClick();
  EXPECT_EQ(lc.list->chartWindow(), nullptr);
}

TEST(StockChartWindow, ClosesWithItsList) {
  ResultDb db;
  ListAndChart lc(db, 1);
  ASSERT_TRUE(lc.chart);
  testing::CloseAndFlush(lc.list);
  EXPECT_FALSE(lc.list);
  EXPECT_FALSE(lc.chart);
}

// Drawing on a bare picture box: 1000 pixels for x 0..1000, 500 for the price range.
struct ChartBox {
  ChartBox() {
    box.setFont(platform::GothicFont(9.75));
    box.setBackColor(Qt::black);
    box.setForeColor(Qt::white);
    box.setGeometry(0, 0, 1000, 500);
    box.cls();
  }
  QRgb at(double x, double y) { return box.image().pixel(box.toPixel(x, y)); }
  platform::PictureBox box;
};

// Slots 115..300: odd slots rise 1100 -> 1200, even ones fall; the high of 1500 and the low of
// 1000 come once each. No calendar, so no date marks.
BarSet FigureBars() {
  BarSet b;
  for (int s = 115; s <= 300; ++s) {
    const bool up = s % 2 == 1;
    b.RawOpen[s] = up ? 1100 : 1200;
    b.RawClose[s] = up ? 1200 : 1100;
    b.RawHigh[s] = s == 150 ? 1500 : 1250;
    b.RawLow[s] = s == 280 ? 1000 : 1050;
  }
  b.LastBar = 300;
  b.PeriodKind = kWeekly;
  return b;
}

TEST(DrawCandleChart, ScaleLinesAndCandles) {
  ChartBox c;
  const BarSet bars = FigureBars();
  const CandleChartLayout l = DrawCandleChart(c.box, bars, -1);
  EXPECT_EQ(l.startBar, 115);
  EXPECT_EQ(l.range.top, 1575.0f);
  EXPECT_EQ(l.range.bottom, 950.0f);
  EXPECT_EQ(l.gridStep, 100.0f);
  EXPECT_EQ(l.gridStart, 900.0f);
  EXPECT_EQ(l.priceLines, (std::vector<float>{1000, 1100, 1200, 1300, 1400, 1500}));

  // Price lines run from the left edge; 900 lies below the bottom.
  EXPECT_EQ(c.at(0.5, 1000), kWhite);
  EXPECT_EQ(c.at(0.5, 1500), kWhite);
  // Slot 115 rises: a red outline around a hollow body. Slot 116 falls: a filled cyan body.
  EXPECT_EQ(c.at(0, 1150), kRed);
  EXPECT_EQ(c.at(2.5, 1150), kBlack);
  EXPECT_EQ(c.at(2.5, 1225), kRed);  // upper shadow
  EXPECT_EQ(c.at(7.5, 1150), kCyan);
  EXPECT_EQ(c.at(7.5, 1225), kCyan);
  // The last bar, slot 300, ends at x 930.
  EXPECT_EQ(c.box.image().pixel(930, c.box.toPixel(0, 1150).y()), kCyan);
  EXPECT_EQ(c.box.image().pixel(935, c.box.toPixel(0, 1150).y()), kBlack);
}

TEST(DrawCandleChart, FewBarsStartAtTheLeftEdge) {
  ChartBox c;
  BarSet bars = FigureBars();
  for (int s = 121; s <= 300; ++s) bars.RawOpen[s] = bars.RawHigh[s] = bars.RawLow[s] = bars.RawClose[s] = 0;
  for (int s = 1; s < 115; ++s) {
    bars.RawOpen[s] = bars.RawClose[s] = 1150;
    bars.RawHigh[s] = 1250;
    bars.RawLow[s] = 1050;
  }
  bars.LastBar = 120;
  const CandleChartLayout l = DrawCandleChart(c.box, bars, -1);
  EXPECT_EQ(l.startBar, 1);
  // Slot 120 ends at x 600; nothing after it.
  EXPECT_NE(c.at(597.5, 1150), kBlack);
  EXPECT_EQ(c.at(605, 1150), kBlack);
}

// Labels stay whole: the price labels clear of the right edge and of the month labels' top row
// (a line whose label would reach it is left out), the years over the candles.
TEST(DrawCandleChart, LabelsAreNeitherCutNorCovered) {
  ChartBox c;
  c.box.setGeometry(0, 0, 1000, 120);  // 1575 - 950 over 120 pixels: a label is ~70 high
  BarSet bars = FigureBars();
  bars.PeriodKind = kMonthly;
  // A year turns at slot 200, where the candles reach the bottom.
  for (int s = 115; s <= 300; ++s) bars.RawDate[s] = static_cast<float>(s < 200 ? 81201 : 90101);
  for (int s = 196; s <= 206; ++s) bars.RawLow[s] = 1000;
  const CandleChartLayout l = DrawCandleChart(c.box, bars, -1);
  const QImage img = c.box.image();
  const double h = c.box.textHeight(QStringLiteral("1500"));
  ASSERT_EQ(l.priceLines.back(), 1500.0f);
  ASSERT_GT(1500 + h / 2, l.range.top - h);  // 1500's label would reach the top row
  for (int x = 0; x < img.width(); ++x)
    for (int y = 0; y < c.box.toPixel(0, l.range.top - h).y(); ++y) ASSERT_NE(img.pixel(x, y), kWhite) << x << "," << y;
  for (int y = 0; y < img.height(); ++y) EXPECT_NE(img.pixel(img.width() - 1, y), kWhite) << y;
  // The 1400 line's label is drawn, its last glyph inside.
  EXPECT_GT(CountInColumn(img, img.width() - 3, c.box.toPixel(0, 1400 + h / 2).y(),
                          c.box.toPixel(0, 1400 - h / 2).y(), kWhite), 0);
  // "09" stands on the bottom over the candles of slot 200 (x 425): no candle colour between its
  // digits.
  const double w = c.box.textWidth(QStringLiteral("09"));
  const QRect label(c.box.toPixel(425, 950 + h), c.box.toPixel(425 + w, 950));
  int magenta = 0;
  for (int x = label.left() + 1; x < label.right() - 1; ++x)
    for (int y = label.top() + 1; y < label.bottom() - 1; ++y) {
      ASSERT_NE(img.pixel(x, y), kCyan) << x << "," << y;
      ASSERT_NE(img.pixel(x, y), kRed) << x << "," << y;
      magenta += img.pixel(x, y) == kMagenta;
    }
  EXPECT_GT(magenta, 5);
}

TEST(DrawCandleChart, EmptyRangeDrawsNothing) {
  ChartBox c;
  BarSet none;
  none.LastBar = 300;
  EXPECT_TRUE(DrawCandleChart(c.box, none, 200).range.empty());
  EXPECT_TRUE(AllPixels(c.box.image(), kBlack));
}

TEST(DrawCandleDateAxis, MonthLinesByPeriodAndYearLines) {
  Series dates{};
  const int32_t entries[] = {80125, 80201, 80307, 80404, 81226, 90102};
  for (int i = 0; i < 6; ++i) dates[1 + i] = static_cast<float>(entries[i]);
  // Slot i's line runs through x 5(i - 1) + 2.5: pixel columns 8, 13, 18, 23 and 28.
  const struct {
    int16_t kind;
    bool grey[4];  // February, March, April, December
  } cases[] = {
      {kDaily, {true, true, true, true}},
      {kWeekly, {false, true, false, true}},
      {kMonthly, {false, false, false, false}},
  };
  for (const auto& k : cases) {
    platform::PictureBox box;
    box.setFont(platform::GothicFont(9.75));
    box.setBackColor(Qt::black);
    box.setGeometry(0, 0, 1000, 200);
    box.setScale(0, 100, 1000, 0);
    DrawCandleDateAxis(k.kind, box, dates, 100, 0, 1, 300);
    const QImage img = box.image();
    const int columns[4] = {8, 13, 18, 23};
    for (int m = 0; m < 4; ++m) {
      // Rows clear of the month labels at the top and the year label at the bottom.
      const int grey = CountInColumn(img, columns[m], 30, 170, kGrey);
      if (k.grey[m]) {
        EXPECT_GT(grey, 50) << "kind " << k.kind << " column " << columns[m];
      } else {
        EXPECT_EQ(grey, 0) << "kind " << k.kind << " column " << columns[m];
      }
    }
    // The new year: magenta over the month line, the year standing on the bottom edge.
    EXPECT_GT(CountInColumn(img, 28, 30, 170, kMagenta), 50) << k.kind;
    EXPECT_EQ(CountInColumn(img, 28, 30, 170, kGrey), 0) << k.kind;
    EXPECT_EQ(CountInColumn(img, 3, 0, 199, kGrey) + CountInColumn(img, 3, 0, 199, kMagenta), 0) << k.kind;
    bool yearText = false;
    for (int x = 25; x < 45; ++x) yearText = yearText || CountInColumn(img, x, 185, 199, kMagenta) > 0;
    EXPECT_TRUE(yearText) << k.kind;
    EXPECT_EQ(box.lineStyle(), platform::PictureBox::LineStyle::Solid);
  }
}

TEST(IndexChartWindow, ShowsTheIndexAverageInEachPeriod) {
  ResultDb db;
  IndexChartWindow w(db.state, db.dialogs);
  w.load();
  w.show();
  // Off the centre, where the main window stands.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QSize outer(platform::Px(12180), platform::Px(7080));
  EXPECT_EQ(w.pos(), QPoint((screen.width() - outer.width()) / 2 + IndexChartWindow::kOffsetPx,
                            (screen.height() - outer.height()) / 2 + IndexChartWindow::kOffsetPx));
  EXPECT_EQ(w.Label1().caption(), QStringLiteral("1004日経平均"));
  EXPECT_EQ(db.state.Bars.PeriodKind, kWeekly);
  EXPECT_FLOAT_EQ(w.layout().range.top, 11500 * 1.05f);
  EXPECT_TRUE(AnyPixel(w.Picture1().image(), kRed));
  EXPECT_FALSE(AnyPixel(w.Picture1().image(), kYellow));
  w.periodOption(kMonthly).click();
  EXPECT_EQ(db.state.Bars.PeriodKind, kMonthly);
  EXPECT_FALSE(w.layout().range.empty());
  EXPECT_TRUE(db.dialogs.messages.empty());
}

}  // namespace
}  // namespace quelbo
