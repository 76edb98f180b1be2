#include "mainwindow/MainWindow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "ScriptedDialogs.h"
#include "cli/RunCli.h"
#include "data/DataStore.h"
#include "data/FormatMask.h"
#include "data/SharedState.h"
#include "data/SplitAdjust.h"
#include "fixture/FixtureDb.h"
#include "indicators/BandChain.h"
#include "indicators/CompositeOsc.h"
#include "mainwindow/WaitWindow.h"
#include "platform/Controls.h"
#include "platform/PictureBox.h"

namespace quelbo {
namespace {

using testing::Bar;
using testing::FixtureDb;
using testing::ScriptedDialogs;

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kLightGrey = qRgb(224, 224, 224);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kCyan = qRgb(0, 255, 255);
const QRgb kYellow = qRgb(255, 255, 0);

// The picture box is 600 x 480 below its 48-pixel top: 2 pixels per slot, 4 per gauge point.
constexpr int kWidth = 600, kPictureHeight = 480, kTop = 48;

// A price database whose index average has weekly bars in slots 1..lastBar (a fourth of them with a
// split in slot 120), on the standard calendar that ends on Friday 26 December 2008.
struct MarketDb {
  explicit MarketDb(int lastBar = 300) {
    db.writeDriver();
    weeks = db.writeStandardCalendars(20081226);
    writeIndexBars(lastBar);
  }
  // The index average's weekly bars in slots 1..lastBar, as a new import would write them.
  void writeIndexBars(int lastBar) {
    std::vector<Bar> bars;
    for (int i = 1; i <= lastBar; ++i) {
      const float c = static_cast<float>(12000 + 2500 * std::sin(i / 11.0) + 8 * i);
      const float o = static_cast<float>(c - 150 * std::cos(i / 3.0));
      bars.push_back(Bar{o, std::max(o, c) + 120, std::min(o, c) - 110, c, 1e6 + 2e5 * std::sin(i / 5.0),
                         static_cast<int16_t>(i == 120 ? 100 : 0)});
    }
    db.writeBars(1004, 'w', bars);
  }
  std::string date(int slot) const { return FormatMask(weeks[static_cast<size_t>(slot - 1)], "0000/00/00"); }
  FixtureDb db;
  std::vector<int32_t> weeks;  // yyyymmdd, slot 1 first
};

struct OpenMainWindow {
  explicit OpenMainWindow(const std::filesystem::path& workDir) {
    state.WorkDir = workDir;
    window = std::make_unique<MainWindow>(state, dialogs);
    // Below the window's least size, for round pixel figures.
    window->setMinimumSize(0, 0);
    window->resize(kWidth, kTop + kPictureHeight);
  }
  platform::PictureBox& picture() { return window->Picture1(); }
  QRgb at(int x, int y) { return picture().image().pixel(x, y); }
  QString label() { return window->Label1().text(); }
  void key(int k) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QCoreApplication::sendEvent(&picture(), &e);
  }
  void drag(double px, Qt::MouseButtons buttons) {
    QMouseEvent e(QEvent::MouseMove, QPointF(px, 100), QPointF(px, 100), Qt::NoButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&picture(), &e);
  }

  ScriptedDialogs dialogs;
  SharedState state;
  std::unique_ptr<MainWindow> window;
};

TEST(MainWindow, TakesTheWholeRoadOnEveryDrawing) {
  MarketDb m;
  OpenMainWindow w(m.db.workDir());
  w.state.Bars.CurrentCode = 7203;  // left by another window
  w.state.Bars.PeriodKind = kMonthly;
  w.window->DrawMarketChart();

  BarSet expected;
  expected.CurrentCode = 1004;
  expected.PeriodKind = kWeekly;
  LoadCalendar(m.db.dataRoot(), expected);
  LoadBars(m.db.dataRoot(), expected);
  AdjustSplits(expected);
  Series osc{}, osc2{}, vwma{}, dev{}, band{};
  CalcCompositeOsc(osc, osc2, expected.LastBar, expected);
  CalcBandChain(vwma, dev, band, expected);

  EXPECT_EQ(w.state.DataRoot, m.db.dataRoot());
  EXPECT_EQ(w.state.Bars.CurrentCode, 1004);
  EXPECT_EQ(w.state.Bars.PeriodKind, kWeekly);
  EXPECT_EQ(w.state.Bars.LastBar, 300);
  EXPECT_EQ(w.state.Bars.Close, expected.Close);  // split-adjusted
  EXPECT_EQ(w.state.MarketOsc, osc);
  EXPECT_EQ(w.state.MarketOsc2, osc2);
  EXPECT_EQ(w.state.MarketBandAvg, band);
  EXPECT_TRUE(w.dialogs.messages.empty());
}

TEST(MainWindow, GridCursorAndLabelAfterDrawing) {
  MarketDb m;
  OpenMainWindow w(m.db.workDir());
  w.window->DrawMarketChart();

  ASSERT_EQ(w.picture().geometry(), QRect(0, kTop, kWidth, kPictureHeight));
  // Grid rows v = 0..100 at 4 pixels per point from 110 down; column 530 lies between the chart
  // (up to x 250, pixel 500) and the scale texts.
  for (int v = 0; v <= 100; v += 10) {
    EXPECT_EQ(w.at(530, (110 - v) * 4), kLightGrey) << v;
    EXPECT_EQ(w.at(530, (110 - v) * 4 + 2), kBlack) << v;
  }
  // The cursor stands on the last bar, slot 300, at x 250 over the full height.
  EXPECT_EQ(w.state.CursorOffset, 250);
  const QImage shown = w.picture().renderedImage();
  for (int y : {0, 130, 333, 479}) EXPECT_EQ(shown.pixel(500, y), kYellow) << y;
  EXPECT_EQ(w.window->Line1().x1(), 250);
  EXPECT_TRUE(w.label().startsWith(QString::fromStdString(m.date(300) + " "))) << w.label().toStdString();
  EXPECT_EQ(m.date(300), "2008/12/26");

  // Each drawing ends in bright white, which the next drawing's grid then uses.
  w.window->DrawMarketChart();
  EXPECT_EQ(w.at(530, 40), kWhite);
  EXPECT_EQ(w.at(530, 440), kWhite);
}

TEST(MainWindow, RisingStepsAreOutlinedRedFallingStepsFilledCyan) {
  MarketDb m;
  OpenMainWindow w(m.db.workDir());
  w.window->DrawMarketChart();
  Series& osc = w.state.MarketOsc;
  osc.fill(50);
  osc[100] = 20;  // slot 100 -> 101 rises from 20 to 60: x 50, pixels 100..102, rows 200..360
  osc[101] = 60;
  osc[150] = 80;  // slot 150 -> 151 falls from 80 to 30: x 100, pixels 200..202, rows 120..320
  osc[151] = 30;
  w.state.MarketBandAvg.fill(12);  // the band line keeps to row 58, out of the way
  w.picture().cls();
  w.window->DrawMarketSeries();

  for (int y : {210, 250, 300, 350}) {
    EXPECT_EQ(w.at(100, y), kRed) << y;
    EXPECT_EQ(w.at(101, y), kBlack) << y;  // hollow
  }
  EXPECT_EQ(w.at(101, 200), kRed);
  EXPECT_EQ(w.at(101, 360), kRed);
  for (int y : {130, 250, 310}) EXPECT_EQ(w.at(201, y), kCyan) << y;
  EXPECT_EQ(w.at(201, 110), kBlack);
  // Equal values: a filled box of no height on row 240.
  EXPECT_EQ(w.at(21, 240), kCyan);
  EXPECT_EQ(w.at(21, 238), kBlack);
  // Band line in yellow on the lower scale (15 at the top, -10 at the bottom): 12 is row 58.
  EXPECT_EQ(w.at(301, 58), kYellow);
  EXPECT_EQ(w.at(301, 60), kBlack);
}

TEST(MainWindow, FewBarsDrawNoSeriesAndPutTheCursorOnSlot50) {
  MarketDb m(40);
  OpenMainWindow w(m.db.workDir());
  w.window->DrawMarketChart();
  EXPECT_EQ(w.state.CursorOffset, 0);
  EXPECT_TRUE(w.label().startsWith(QString::fromStdString(m.date(50))));
  const QImage& img = w.picture().image();
  int coloured = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) coloured += img.pixel(x, y) == kRed || img.pixel(x, y) == kCyan;
  EXPECT_EQ(coloured, 0);
}

TEST(MainWindow, ArrowKeysMoveTheCursorAndTheLabelFollowsWithinTheChart) {
  MarketDb m;
  OpenMainWindow w(m.db.workDir());
  w.window->DrawMarketChart();
  w.state.MarketOsc[299] = 55.234f;
  w.state.MarketBandAvg[299] = -3.456f;

  w.key(Qt::Key_Left);
  EXPECT_EQ(w.state.CursorOffset, 249);
  EXPECT_EQ(w.label().toStdString(), m.date(299) + " 55.23 -3.46");

  w.key(Qt::Key_Up);
  EXPECT_EQ(w.state.CursorOffset, 239);
  w.key(Qt::Key_Right);
  w.key(Qt::Key_A);  // not a cursor key
  EXPECT_EQ(w.state.CursorOffset, 240);
  EXPECT_TRUE(w.label().startsWith(QString::fromStdString(m.date(290))));
  w.key(Qt::Key_Down);
  EXPECT_EQ(w.state.CursorOffset, 250);
  const QString at300 = w.label();
  EXPECT_TRUE(at300.startsWith(QString::fromStdString(m.date(300))));
  w.key(Qt::Key_Down);
  w.key(Qt::Key_Right);
  EXPECT_EQ(w.state.CursorOffset, 250);  // held at the last week, where the label is
  EXPECT_EQ(w.window->Line1().x1(), 250);
  EXPECT_EQ(w.label(), at300);

  // And at slot 50 on the left, with its date.
  for (int i = 0; i < 26; ++i) w.key(Qt::Key_Up);
  w.key(Qt::Key_Left);
  EXPECT_EQ(w.state.CursorOffset, 0);
  EXPECT_TRUE(w.label().startsWith(QString::fromStdString(m.date(50))));
}

// A chart whose index average ends before slot 300: the cursor keeps to the weeks with a bar,
// whichever way it is moved.
TEST(MainWindow, CursorStaysOnTheWeeksWithABar) {
  MarketDb m(250);
  OpenMainWindow w(m.db.workDir());
  w.window->DrawMarketChart();
  EXPECT_EQ(w.state.CursorOffset, 200);
  w.key(Qt::Key_Down);
  EXPECT_EQ(w.state.CursorOffset, 200);
  w.drag(590, Qt::LeftButton);
  EXPECT_EQ(w.state.CursorOffset, 200);
  EXPECT_TRUE(w.label().startsWith(QString::fromStdString(m.date(250))));
  w.window->MoveCursor(260);
  EXPECT_EQ(w.state.CursorOffset, 200);
  w.drag(-20, Qt::LeftButton);
  EXPECT_EQ(w.state.CursorOffset, 0);
  EXPECT_EQ(w.window->Line1().x1(), 0);
  EXPECT_TRUE(w.label().startsWith(QString::fromStdString(m.date(50))));
}

// A chart window may switch the shared calendar to daily or monthly bars; the cursor still picks a
// week, so the label and the refusal title keep showing weekly dates.
TEST(MainWindow, CursorDatesStayWeeklyWhenAnotherWindowSwitchesTheCalendar) {
  MarketDb m;
  OpenMainWindow w(m.db.workDir());
  w.window->DrawMarketChart();
  w.state.Bars.PeriodKind = kDaily;
  LoadCalendar(w.state.DataRoot, w.state.Bars);
  ASSERT_NE(FormatMask(w.state.Bars.BarDate[299], "0000/00/00"), m.date(299));

  w.key(Qt::Key_Left);
  EXPECT_TRUE(w.label().startsWith(QString::fromStdString(m.date(299) + " "))) << w.label().toStdString();
  w.window->MoveCursor(0);
  w.window->button(MainWindow::Button::Search1).click();
  ASSERT_EQ(w.dialogs.messages.size(), 1u);
  EXPECT_EQ(w.dialogs.messages[0].title.toStdString(), "検索不可：" + m.date(50));
}

TEST(MainWindow, DraggingWithTheLeftButtonAloneMovesTheCursor) {
  MarketDb m;
  OpenMainWindow w(m.db.workDir());
  w.window->DrawMarketChart();

  w.drag(25, Qt::LeftButton);  // x 12.5: to the even neighbour
  EXPECT_EQ(w.state.CursorOffset, 12);
  EXPECT_EQ(w.window->Line1().x1(), 12);
  EXPECT_TRUE(w.label().startsWith(QString::fromStdString(m.date(62))));
  w.drag(27, Qt::LeftButton);  // x 13.5
  EXPECT_EQ(w.state.CursorOffset, 14);
  EXPECT_TRUE(w.label().startsWith(QString::fromStdString(m.date(64))));

  w.drag(100, Qt::RightButton);
  w.drag(100, Qt::LeftButton | Qt::RightButton);
  w.drag(100, Qt::NoButton);
  EXPECT_EQ(w.state.CursorOffset, 14);
  EXPECT_EQ(w.window->Line1().x1(), 14);

  w.drag(-20, Qt::LeftButton);  // left of the picture: the cursor stops at the first week
  EXPECT_EQ(w.state.CursorOffset, 0);
  EXPECT_TRUE(w.label().startsWith(QString::fromStdString(m.date(50))));
}

struct StartCase {
  MainWindow::Button button;
  ScreeningKind kind;
};

TEST(MainWindow, StartButtonsRefuseSlotsWithoutEnoughHistory) {
  MarketDb m;
  const QString refusal = QStringLiteral("保有している過去データが足りないため、この日付では検索出来ません。");
  for (StartCase c : {StartCase{MainWindow::Button::Search1, ScreeningKind::ShortSearch1},
                      StartCase{MainWindow::Button::Search2, ScreeningKind::ShortSearch2},
                      StartCase{MainWindow::Button::HighZone, ScreeningKind::HighZone}}) {
    SCOPED_TRACE(static_cast<int>(c.button));
    OpenMainWindow w(m.db.workDir());
    w.window->DrawMarketChart();
    std::vector<ScreeningKind> started;
    w.window->actions().startSearch = [&](ScreeningKind kind) { started.push_back(kind); };
    w.window->actions().runHighZone = [&] { started.push_back(ScreeningKind::HighZone); };
    w.state.SearchBar = 77;
    w.state.SearchKind = ScreeningKind::ShortSearch2;

    w.window->MoveCursor(0);  // slot 50
    w.window->button(c.button).click();
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(w.dialogs.messages[0].text, refusal);
    EXPECT_EQ(w.dialogs.messages[0].title.toStdString(), "検索不可：" + m.date(50));
    EXPECT_EQ(w.state.SearchBar, 77);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(w.state.CursorOffset, 0);  // the cursor stays

    w.state.CursorOffset = 251;  // slot 301 (the cursor never goes there; the check stands anyway)
    w.window->button(c.button).click();
    ASSERT_EQ(w.dialogs.messages.size(), 2u);
    EXPECT_EQ(w.dialogs.messages[1].title, QStringLiteral("検索不可：データより後の週"));
    EXPECT_EQ(w.dialogs.messages[1].text.toStdString(),
              "この週は保有しているデータより後のため、検索出来ません。\nデータの最終週は " + m.date(300) + " です。");
    EXPECT_TRUE(started.empty());

    w.window->MoveCursor(1);  // slot 51 starts
    w.window->button(c.button).click();
    EXPECT_EQ(w.dialogs.messages.size(), 2u);
    EXPECT_EQ(started, std::vector<ScreeningKind>{c.kind});
    EXPECT_EQ(w.state.SearchBar, 51);
    if (c.kind != ScreeningKind::HighZone) {
      EXPECT_EQ(w.state.SearchKind, c.kind);
    } else {
      EXPECT_EQ(w.state.SearchKind, ScreeningKind::ShortSearch2);  // untouched
    }
  }
}

TEST(MainWindow, WeeksAfterTheIndexAveragesLastBarAreRefusedAsAfterTheData) {
  MarketDb m(250);
  OpenMainWindow w(m.db.workDir());
  w.window->DrawMarketChart();
  int started = 0;
  w.window->actions().startSearch = [&](ScreeningKind) { ++started; };
  w.state.CursorOffset = 201;  // slot 251: in the calendar, after the last bar
  w.window->button(MainWindow::Button::Search1).click();
  ASSERT_EQ(w.dialogs.messages.size(), 1u);
  EXPECT_EQ(w.dialogs.messages[0].title.toStdString(), "検索不可：" + m.date(251));
  EXPECT_EQ(w.dialogs.messages[0].text.toStdString(),
            "この週は保有しているデータより後のため、検索出来ません。\nデータの最終週は " + m.date(250) + " です。");
  EXPECT_EQ(started, 0);
  w.window->MoveCursor(200);  // the last bar itself
  w.window->button(MainWindow::Button::Search1).click();
  EXPECT_EQ(started, 1);
}

TEST(MainWindow, FocusGoesBackToTheChartAfterARefusalOrARun) {
  MarketDb m;
  OpenMainWindow w(m.db.workDir());
  w.window->show();
  w.window->DrawMarketChart();
  int runs = 0;
  w.window->actions().runHighZone = [&] { ++runs; };
  for (double x : {0.0, 100.0}) {  // refused, then run
    platform::CommandButton& b = w.window->button(MainWindow::Button::HighZone);
    b.setFocus();
    ASSERT_EQ(w.window->focusWidget(), &b);
    w.window->MoveCursor(x);
    b.click();
    EXPECT_EQ(w.window->focusWidget(), &w.picture()) << x;
  }
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(w.dialogs.messages.size(), 1u);
  // The arrow keys move the cursor again.
  w.key(Qt::Key_Right);
  EXPECT_EQ(w.state.CursorOffset, 101);
}

TEST(MainWindow, ResultButtonsSetTheSearchKindAndShowTheirList) {
  MarketDb m;
  OpenMainWindow w(m.db.workDir());
  std::vector<int> shown;
  w.window->actions().showResults = [&](ScreeningKind kind) {
    shown.push_back(static_cast<int>(kind) * 10 + static_cast<int>(w.state.SearchKind));
  };
  w.window->button(MainWindow::Button::Search2Results).click();
  w.window->button(MainWindow::Button::HighZoneResults).click();  // the high-price zone's list leaves SearchKind alone
  w.window->button(MainWindow::Button::Search1Results).click();
  EXPECT_EQ(shown, (std::vector<int>{22, 32, 11}));
  // Without actions the buttons do nothing.
  OpenMainWindow bare(m.db.workDir());
  bare.window->button(MainWindow::Button::Search1Results).click();
  bare.window->button(MainWindow::Button::Search1).click();
  EXPECT_EQ(bare.state.SearchKind, ScreeningKind::ShortSearch1);
}

TEST(MainWindow, ResizingRedrawsAndKeepsTheCursorsWeek) {
  MarketDb m(280);
  OpenMainWindow w(m.db.workDir());
  w.window->load();
  w.window->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(w.state.CursorOffset, 230);
  w.key(Qt::Key_Up);
  w.key(Qt::Key_Up);
  EXPECT_EQ(w.state.CursorOffset, 210);
  const QString label = w.label();

  w.window->resize(720, 400);
  QCoreApplication::processEvents();
  EXPECT_EQ(w.picture().geometry(), QRect(0, kTop, 720, 400 - kTop));
  EXPECT_EQ(w.state.CursorOffset, 210);
  EXPECT_EQ(w.window->Line1().x1(), 210);
  EXPECT_EQ(w.label(), label);
  EXPECT_EQ(w.picture().renderedImage().pixel(210 * 720 / 300, 200), kYellow);

  // Too low for the picture: it keeps one pixel row.
  w.window->resize(720, 20);
  QCoreApplication::processEvents();
  EXPECT_EQ(w.picture().height(), 1);
  EXPECT_EQ(w.picture().image().size(), QSize(720, 1));
  EXPECT_EQ(w.state.CursorOffset, 210);
  w.window->hide();
}

// A redraw from the same files keeps the cursor; a new database (another index average chart, as
// an import writes) puts it on the new last week, and an import that changed nothing moves nothing.
TEST(MainWindow, OnlyANewDatabasePutsTheCursorOnTheLastWeek) {
  MarketDb m(280);
  OpenMainWindow w(m.db.workDir());
  w.window->DrawMarketChart();
  w.window->MoveCursor(100);
  int imports = 0;
  w.window->actions().importPrices = [&] {
    ++imports;
    return true;  // rewritten, but with the same bars
  };
  w.window->ImportPrices();
  EXPECT_EQ(imports, 1);
  EXPECT_EQ(w.state.CursorOffset, 100);
  EXPECT_TRUE(w.label().startsWith(QString::fromStdString(m.date(150))));

  w.window->actions().importPrices = [&] {
    m.writeIndexBars(290);
    return true;
  };
  w.window->ImportPrices();
  EXPECT_EQ(w.state.CursorOffset, 240);
  EXPECT_TRUE(w.label().startsWith(QString::fromStdString(m.date(290))));

  // Nothing imported: nothing redrawn, the cursor stays.
  w.window->MoveCursor(50);
  w.window->actions().importPrices = [] { return false; };
  w.window->ImportPrices();
  EXPECT_EQ(w.state.CursorOffset, 50);
}

TEST(MainWindow, MissingFilesAreReportedOncePerProblem) {
  MarketDb m;
  std::filesystem::remove(m.db.workDir() / "driver");
  OpenMainWindow w(m.db.workDir());
  w.window->DrawMarketChart();
  w.window->DrawMarketChart();
  ASSERT_EQ(w.dialogs.messages.size(), 1u);
  EXPECT_TRUE(w.dialogs.messages[0].text.contains(QStringLiteral("「driver」"))) << w.dialogs.messages[0].text.toStdString();

  m.db.writeDriver();
  std::filesystem::remove(m.db.dataDir() / "date.wek");
  w.window->DrawMarketChart();
  ASSERT_EQ(w.dialogs.messages.size(), 2u);
  EXPECT_TRUE(w.dialogs.messages[1].text.contains(QStringLiteral("date.wek")));

  m.db.writeStandardCalendars(20081226);
  w.window->DrawMarketChart();
  EXPECT_EQ(w.dialogs.messages.size(), 2u);
  EXPECT_EQ(w.state.CursorOffset, 250);

  // The index average's own bars missing: said by name, not drawn from another stock's bars.
  const std::string index = BarFilePath(m.db.dataRoot(), 1004, kWeekly);
  std::filesystem::rename(index, index + ".away");
  w.window->DrawMarketChart();
  ASSERT_EQ(w.dialogs.messages.size(), 3u);
  EXPECT_TRUE(w.dialogs.messages[2].text.contains(QStringLiteral("w1004"))) << w.dialogs.messages[2].text.toStdString();
  EXPECT_EQ(w.at(kWidth / 2, kPictureHeight / 2), kBlack);
}

// Without the index average's weekly bars nothing judges or screens from zeros: every start button
// is refused naming the file, and the command line refuses judge, market and screen with exit 1
// naming the same file. Once the file is back, a start goes through.
TEST(MainWindow, WithoutMarketDataStartsAreRefusedAsTheCommandLineRefuses) {
  const struct {
    const char* what;
    bool empty;  // an empty file rather than none
  } cases[] = {{"bar file missing", false}, {"bar file empty", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MarketDb m;
    const std::string index = BarFilePath(m.db.dataRoot(), kIndexAverageCode, kWeekly);
    std::filesystem::rename(index, index + ".away");
    if (c.empty) std::ofstream(index, std::ios::binary).flush();
    const QString file = QString::fromStdString(index);

    OpenMainWindow w(m.db.workDir());
    w.window->DrawMarketChart();
    ASSERT_EQ(w.dialogs.messages.size(), 1u);  // the chart's own report
    std::vector<ScreeningKind> started;
    w.window->actions().startSearch = [&](ScreeningKind kind) { started.push_back(kind); };
    w.window->actions().runHighZone = [&] { started.push_back(ScreeningKind::HighZone); };
    size_t seen = 1;
    for (auto b : {MainWindow::Button::Search1, MainWindow::Button::Search2, MainWindow::Button::HighZone}) {
      w.window->MoveCursor(150);
      w.window->button(b).click();
      ASSERT_EQ(w.dialogs.messages.size(), ++seen);
      EXPECT_TRUE(w.dialogs.messages.back().text.contains(file)) << w.dialogs.messages.back().text.toStdString();
      EXPECT_TRUE(w.dialogs.messages.back().title.startsWith(QStringLiteral("検索不可")));
    }
    EXPECT_TRUE(started.empty());

    for (const char* args : {"judge --slot 200", "market", "screen 1 --slot 200", "screen 3 --slot 200"}) {
      const testing::CliRun r = testing::RunCliIn(m.db.workDir(), args);
      EXPECT_EQ(r.exit, 1) << args;
      EXPECT_EQ(r.out, "") << args;
      EXPECT_NE(r.err.find(index), std::string::npos) << args << ": " << r.err;
    }

    std::filesystem::remove(index);
    std::filesystem::rename(index + ".away", index);
    w.window->MoveCursor(150);
    w.window->button(MainWindow::Button::Search1).click();
    EXPECT_EQ(started, std::vector<ScreeningKind>{ScreeningKind::ShortSearch1});
    EXPECT_EQ(testing::RunCliIn(m.db.workDir(), "judge --slot 200").exit, 0);
  }
}

TEST(MainWindow, IndexChartButtonStartsPelnixOrSaysWhyNot) {
  MarketDb m;
  OpenMainWindow w(m.db.workDir());
  w.window->button(MainWindow::Button::IndexChart).click();
  ASSERT_EQ(w.dialogs.messages.size(), 1u);
  EXPECT_EQ(w.dialogs.messages[0].title, QStringLiteral("日経平均"));
  EXPECT_TRUE(w.dialogs.messages[0].text.contains(QStringLiteral("Pelnix.exe")));
  EXPECT_EQ(w.window->button(MainWindow::Button::IndexChart).toolTip(), QStringLiteral("日経平均のチャートを表示します。"));

  // A program of that name in the working folder is started there, without waiting for it: it
  // ends only once the test opens its gate (or gives up after 10 s, marking nothing).
  const auto program = m.db.workDir() / "Pelnix.exe";
  std::ofstream(program) << "#!/bin/sh\ni=0\n"
                            "while [ ! -e gate ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n"
                            "[ -e gate ] && touch started\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  w.window->button(MainWindow::Button::IndexChart).click();
  EXPECT_EQ(w.dialogs.messages.size(), 1u);
  const auto marker = m.db.workDir() / "started";
  std::ofstream(m.db.workDir() / "gate") << "";  // the click has returned: let the program end
  for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i) QThread::msleep(50);
  EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST(MainWindow, IndexChartButtonFallsBackOnTheInstalledProgram) {
  MarketDb m;
  OpenMainWindow w(m.db.workDir());
  const auto installed = m.db.workDir().parent_path() / "lib";
  std::filesystem::create_directories(installed);
  const auto program = installed / "Pelnix.exe";
  std::ofstream(program) << "#!/bin/sh\ntouch started\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  w.state.InstalledProgramsDir = installed;
  w.window->button(MainWindow::Button::IndexChart).click();
  EXPECT_TRUE(w.dialogs.messages.empty());
  const auto marker = m.db.workDir() / "started";  // started in the working folder
  for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i) QThread::msleep(50);
  EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST(MainWindow, LayoutAsDesigned) {
  MarketDb m;
  OpenMainWindow w(m.db.workDir());
  EXPECT_EQ(w.window->windowTitle(), QStringLiteral("Quelbo（週足編）"));
  EXPECT_EQ(w.window->button(MainWindow::Button::Search1).text(), QStringLiteral("空売り検索①開始"));
  EXPECT_EQ(w.window->button(MainWindow::Button::Search1).geometry(), QRect(8, 8, 89, 33));
  EXPECT_EQ(w.window->button(MainWindow::Button::HighZone).backColor(), QColor(0, 192, 0));
  EXPECT_EQ(w.window->button(MainWindow::Button::IndexChart).geometry(), QRect(496, 8, 41, 33));
  EXPECT_EQ(w.window->Label2(2).geometry().topLeft(), QPoint(264, 16));
  // Each arrow reaches into the borders of its two buttons and lies beneath them.
  for (int i = 0; i < 3; ++i) {
    const QRect arrow = w.window->Label2(i).geometry();
    for (QPoint edge : {arrow.topLeft() + QPoint(0, 4), arrow.topRight() + QPoint(0, 4)}) {
      QWidget* top = w.window->childAt(edge);
      EXPECT_TRUE(qobject_cast<platform::CommandButton*>(top)) << i << " " << edge.x();
    }
  }
  EXPECT_EQ(w.window->Label1().geometry().topLeft(), QPoint(544, 8));
  EXPECT_EQ(w.window->Label1().text(), QStringLiteral("0000/00/00 000.00 000.00"));
}

// Shift+F10 opens the chart's context menu as the Menu key does, at the cursor.
TEST(MainWindow, ShiftF10OpensTheChartMenu) {
  MarketDb m;
  OpenMainWindow w(m.db.workDir());
  w.window->show();
  QApplication::setActiveWindow(w.window.get());
  w.window->DrawMarketChart();
  w.window->addChartMenuEntry(QStringLiteral("データ取込…"), [] {});
  w.picture().setFocus();
  QTest::keyClick(&w.picture(), Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_TRUE(w.window->chartMenu().isVisible());
  const int cursorX = w.picture().mapToGlobal(QPoint(500, 0)).x();
  EXPECT_NEAR(w.window->chartMenu().pos().x(), cursorX, 4);
  w.window->chartMenu().hide();
  QTest::keyClick(&w.picture(), Qt::Key_F10);  // F10 alone is not the menu
  EXPECT_FALSE(w.window->chartMenu().isVisible());
}

#ifdef QUELBO_APP
// --help and --version answer on stdout and end, with no display and no working folder.
TEST(QuelboProgram, HelpAndVersionPrintAndEnd) {
  const struct {
    const char* arg;
    const char* starts;
  } cases[] = {{"--help", "Usage: quelbo [--menu]"}, {"--version", "quelbo "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    const std::string command = std::string("cd / && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb '") +
                                QUELBO_APP + "' " + c.arg + " 2>&1";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
    EXPECT_EQ(pclose(out), 0) << text;
    EXPECT_EQ(text.rfind(c.starts, 0), 0u) << text;
  }
}
#endif

TEST(WaitWindow, ShowsItsLineOnPaleBlue) {
  WaitWindow wait;
  EXPECT_EQ(wait.windowTitle(), QStringLiteral("処理中です"));
  EXPECT_EQ(wait.Label1().text(), QStringLiteral("しばらくお待ち下さい。"));
  EXPECT_EQ(wait.backColor(), QColor(192, 192, 255));
  EXPECT_LE(wait.Label1().geometry().bottom(), wait.height() - 1);
  EXPECT_FALSE(wait.windowFlags() & Qt::WindowMaximizeButtonHint);
  wait.ShowNow();
  EXPECT_TRUE(wait.isVisible());
  wait.unload();
  EXPECT_FALSE(wait.isVisible());
}

}  // namespace
}  // namespace quelbo
