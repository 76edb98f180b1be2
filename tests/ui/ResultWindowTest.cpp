/*
 * Tests the window that lists one screening's passing stocks: it reads that screening's result
 * file into an eight-column grid, adds the later lows, and reports file problems through the
 * dialogs object. Each test builds a ResultDb, which supplies the shared state and scripted
 * dialogs, then opens a window through Opened. Opened constructs the window and only then calls
 * load(), which fills the grid, raises any message and writes the result date and bar back into
 * the state. The tests check the grid cells, captions, colours, layout and keys, plus the registry
 * that holds one list per screening kind and the chart placement helper.
 */
#include "results/ui/ResultWindow.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QKeyEvent>
#include <QScreen>
#include <optional>
#include <filesystem>
#include <functional>

#include "ResultWindowFixture.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "results/ResultList.h"
#include "results/ui/StockChartWindow.h"
#include "results/ui/ResultWindows.h"

namespace quelbo {
namespace {

using testing::ResultDb;

// Turns a yyyymmdd date into the six-character text the grid shows, so expected rows can be
// written as QString lists.
QString Date6(int32_t yyyymmdd) { return QString::fromStdString(DateText6(yyyymmdd)); }

// Opens a window for the length of a test. The pointer is a QPointer, so if CloseAndFlush has
// already destroyed the window, data() is null and the delete in the destructor does nothing.
struct Opened {
  explicit Opened(ResultDb& db, ResultWindow::Variant v = ResultWindow::Variant::ShortSearch) {
    window = new ResultWindow(v, db.state, db.dialogs);
    // Loading is a separate step after construction; messages and the wait window appear here, so
    // watchers and dialog stubs must exist before Opened is built.
    window->load();
  }
  ~Opened() {
    testing::CloseAndFlush(window);
    delete window.data();
  }
  platform::Grid& grid() { return window->MSFlexGrid1(); }
  QPointer<ResultWindow> window;
};

// Collects one grid row cell by cell through the flat cell index, so a whole row can be compared
// at once; for example, row 1 of the 8-column grid gives 8 strings.
QStringList RowTexts(platform::Grid& grid, int row) {
  QStringList texts;
  for (int c = 0; c < grid.cols(); ++c) texts << grid.textArray(grid.cellIndex(row, c));
  return texts;
}

TEST(ResultWindow, FillsTheGridFromTheFileAndTheLaterLows) {
  ResultDb db;
  // Created before the window so that it sees the wait window shown while load() computes the
  // lows.
  testing::WaitWatcher watcher;
  Opened o(db);
  ResultWindow& w = *o.window;
  platform::Grid& grid = o.grid();

  EXPECT_EQ(w.windowTitle(), QStringLiteral("空売り検索①結果"));
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.Label1().caption(), QStringLiteral("検索日：%1　合格銘柄数：3")
                                      .arg(QString::fromStdString(DateText8(db.searchDate))));
  EXPECT_EQ(w.Label2().caption(), QStringLiteral("売値より１０％以上、上昇したら買い戻す事"));

  // Four rows are one header row plus the three stocks the caption counts.
  ASSERT_EQ(grid.rows(), 4);
  ASSERT_EQ(grid.cols(), 8);
  EXPECT_EQ(RowTexts(grid, 0).join('|'), QString::fromUtf8(kResultGridFormat));
  // The difference column is the price minus the low: 500 − 430 = 70.
  EXPECT_EQ(RowTexts(grid, 1), (QStringList{"1", "1301", "極洋", "500", "430", "70", Date6(db.weekly[209]), "9"}));
  // A low above the price keeps its sign: 480.5 − 501 = −20.5.
  EXPECT_EQ(RowTexts(grid, 2),
            (QStringList{"2", "1302", "ソニー表", "480.5", "501", "-20.5", Date6(db.weekly[200]), "0"}));
  // No bars at all: nothing after the search week.
  EXPECT_EQ(RowTexts(grid, 3), (QStringList{"3", "1303", "ポンプ", "250", "", "", "", ""}));
  // What printing and My Fund read is what the grid shows.
  ASSERT_EQ(w.CellsCp932().size(), 32u);
  EXPECT_EQ(QString::fromStdString(Cp932ToUtf8(w.CellsCp932()[ResultList::GridCellIndex(2, 2)])),
            QStringLiteral("ソニー表"));
  EXPECT_EQ(w.TitleCp932(), Utf8ToCp932(w.Label1().caption().toStdString()));

  // load() leaves the result's date, its bar slot and the weekly period in the shared state for
  // the windows opened from the list.
  EXPECT_EQ(db.state.ResultDate, db.searchDate);
  EXPECT_EQ(db.state.ResultBar, ResultDb::kSearchSlot);
  EXPECT_EQ(db.state.Bars.PeriodKind, kWeekly);
  // The wait window came up while the lows were computed and is gone.
  EXPECT_TRUE(watcher.shown);
  EXPECT_FALSE(testing::AnyWaitWindowVisible());
  EXPECT_TRUE(db.dialogs.messages.empty());
}

// The search kind in the state decides both the title and the file; the second file holds only
// 1302, so the grid has the header and one row.
TEST(ResultWindow, SecondSearchReadsItsOwnFile) {
  ResultDb db;
  db.state.SearchKind = ScreeningKind::ShortSearch2;
  Opened o(db);
  EXPECT_EQ(o.window->windowTitle(), QStringLiteral("空売り検索②結果"));
  EXPECT_EQ(o.window->kind(), ScreeningKind::ShortSearch2);
  ASSERT_EQ(o.grid().rows(), 2);
  EXPECT_EQ(o.grid().textMatrix(1, 1), QStringLiteral("1302"));
}

TEST(ResultWindow, DesignAndColoursOfBothWindows) {
  ResultDb db;
  {
    Opened o(db);
    ResultWindow& w = *o.window;
    platform::Grid& grid = o.grid();
    EXPECT_EQ(w.backColor(), QColor(0, 192, 192));
    EXPECT_EQ(grid.backColorFixed(), QColor(128, 128, 255));
    EXPECT_EQ(grid.backColorSel(), QColor(0, 0, 64));
    EXPECT_EQ(grid.backColorBkg(), QColor(0, 128, 128));
    EXPECT_EQ(w.button(ResultWindow::Button::Print).text(), QStringLiteral("印刷"));
    EXPECT_EQ(w.button(ResultWindow::Button::Print).backColor(), QColor(192, 192, 255));
    EXPECT_EQ(w.button(ResultWindow::Button::Print).toolTip(), QStringLiteral("表示結果を印刷します。"));
    EXPECT_EQ(w.button(ResultWindow::Button::Fund).text(), QStringLiteral("ファンド"));
    EXPECT_EQ(w.button(ResultWindow::Button::Fund).backColor(), QColor(255, 128, 128));
    EXPECT_EQ(w.button(ResultWindow::Button::Fund).toolTip(), QStringLiteral("マイ・ファンドへ登録します。"));
    EXPECT_EQ(w.button(ResultWindow::Button::Print).geometry(), QRect(416, 0, 65, 25));
    EXPECT_EQ(grid.toolTip(), QStringLiteral("ダブルクリックすると選択されている銘柄のチャートを表示します。"));

    // On screen: header, fixed column, the selected first row, the area below the rows.
    const QImage shot = grid.grab().toImage();
    // Samples the pixel one step inside each cell's top-left corner, so that the grid lines do not
    // count.
    auto back = [&](int row, int col) { return shot.pixel(grid.cellRect(row, col).topLeft() + QPoint(1, 1)); };
    EXPECT_EQ(back(0, 3), qRgb(128, 128, 255));
    EXPECT_EQ(back(2, 0), qRgb(128, 128, 255));
    // The first data row is selected on opening, so row 1 has the selection colour and row 2 the
    // plain white.
    EXPECT_EQ(grid.row(), 1);
    EXPECT_EQ(back(1, 3), qRgb(0, 0, 64));
    EXPECT_EQ(back(2, 3), qRgb(255, 255, 255));
    // A point 20 pixels below the last row lies in the empty area, which shows the background
    // colour.
    EXPECT_EQ(shot.pixel(grid.cellRect(3, 3).bottomLeft() + QPoint(2, 20)), qRgb(0, 128, 128));
    // Numbers stand right in their cells, names left.
    EXPECT_EQ(grid.model()->index(0, 3).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
              int(Qt::AlignRight));
    EXPECT_EQ(grid.model()->index(0, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
              int(Qt::AlignLeft));
  }
  {
    // The high-zone variant uses the green palette, a wrapped two-line Label2, and a grid starting
    // at 56 instead of 40 to leave room for it.
    Opened o(db, ResultWindow::Variant::HighZone);
    ResultWindow& w = *o.window;
    platform::Grid& grid = o.grid();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("高値圏銘柄選定結果"));
    EXPECT_EQ(w.backColor(), QColor(0, 64, 0));
    EXPECT_EQ(grid.backColorFixed(), QColor(192, 255, 192));
    EXPECT_EQ(grid.backColorSel(), QColor(0, 64, 0));
    EXPECT_EQ(grid.backColorBkg(), QColor(0, 128, 0));
    EXPECT_EQ(w.button(ResultWindow::Button::Print).geometry().left(), 400);
    EXPECT_EQ(w.Label2().geometry(), QRect(8, 24, 227, 29));
    EXPECT_TRUE(w.Label2().wordWrap());
    ASSERT_EQ(grid.rows(), 3);
    EXPECT_EQ(grid.textMatrix(2, 1), QStringLiteral("1301"));
    EXPECT_EQ(grid.geometry().top(), 56);
  }
}

TEST(ResultWindow, GridTakesTheWidthAndTheHeightBelowItsTop) {
  ResultDb db;
  Opened o(db);
  // The grid keeps its top at 40 and takes the rest: width 700, height 400 − 40 = 360.
  o.window->resize(700, 400);
  EXPECT_EQ(o.grid().geometry(), QRect(0, 40, 700, 360));
  EXPECT_EQ(o.window->Label1().geometry().topLeft(), QPoint(8, 8));
}

TEST(ResultWindow, MissingOrShortFileIsToldAndKeepsWhatCouldBeRead) {
  {
    // The first block has no file at all: only the header row stays, Label1 has no text and no
    // width, and exactly one message comes up with the window's title.
    ResultDb db;
    std::filesystem::remove(db.db.dataDir() / "Velkors.csv");
    testing::WaitWatcher watcher;
    Opened o(db);
    EXPECT_EQ(o.grid().rows(), 1);
    EXPECT_EQ(o.window->Label1().caption(), QString());
    EXPECT_EQ(o.window->Label1().width(), 0);  // no stub of its yellow background
    ASSERT_EQ(db.dialogs.messages.size(), 1u);
    EXPECT_TRUE(db.dialogs.messages[0].text.contains(QStringLiteral("「Velkors.csv」がありません")));
    EXPECT_EQ(db.dialogs.messages[0].title, QStringLiteral("空売り検索①結果"));
    // With nothing to compute, the wait window never appears.
    EXPECT_FALSE(watcher.shown);
  }
  {
    ResultDb db;
    // The file's header claims 3 passing stocks but gives two lines; both are kept (3 grid rows),
    // and the message names both counts.
    db.writeResult("Velkors.csv", db.searchDate, 3, {"1,1301,\"極洋\",500", "2,1302,\"ソニー表\",480.5"});
    Opened o(db);
    ASSERT_EQ(o.grid().rows(), 3);
    // Lows are still computed for the rows that could be read: 501 for 1302.
    EXPECT_EQ(o.grid().textMatrix(2, 4), QStringLiteral("501"));
    ASSERT_EQ(db.dialogs.messages.size(), 1u);
    EXPECT_TRUE(db.dialogs.messages[0].text.contains(QStringLiteral("合格銘柄数 3")));
    EXPECT_TRUE(db.dialogs.messages[0].text.contains(QStringLiteral("2 銘柄")));
    EXPECT_FALSE(testing::AnyWaitWindowVisible());
  }
}

TEST(ResultWindow, FolderInPlaceOfTheFileIsSaidToBeAFolder) {
  ResultDb db;
  std::filesystem::remove(db.db.dataDir() / "Velkors.csv");
  // A directory with the file's name exists, so the message must say the file cannot be read and
  // that it is a folder.
  std::filesystem::create_directory(db.db.dataDir() / "Velkors.csv");
  Opened o(db);
  EXPECT_EQ(o.grid().rows(), 1);
  ASSERT_EQ(db.dialogs.messages.size(), 1u);
  const QString text = db.dialogs.messages[0].text;
  EXPECT_TRUE(text.contains(QStringLiteral("「Velkors.csv」を読めません"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("フォルダです"))) << text.toStdString();
}

// The real message box: its lines break where the text breaks them, never inside a word.
TEST(ResultWindow, FileMessagesFitTheMessageBoxUnwrapped) {
  ResultDb db;
  // Uses the real dialogs, so an actual QMessageBox appears during load(). The timer polls every
  // 20 ms, counts each visible box, records whether its label wraps, and accepts it so that load()
  // can go on.
  platform::WindowDialogs real;
  struct Case {
    const char* what;
    std::function<void()> prepare;
  } cases[] = {
      {"missing", [&] { std::filesystem::remove(db.db.dataDir() / "Velkors.csv"); }},
      {"short", [&] { db.writeResult("Velkors.csv", db.searchDate, 3, {"1,1301,\"極洋\",500"}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases run in order on one database: the first deletes the file and the second writes a
    // short one in its place.
    c.prepare();
    int seen = 0;
    bool wrapped = true;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(top);
        if (!box || !box->isVisible()) continue;
        ++seen;
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        // A box with no standard label counts as wrapped, so that case fails the check below.
        wrapped = label == nullptr || label->wordWrap();
        box->accept();
      }
    });
    poll.start(20);
    QPointer<ResultWindow> w = new ResultWindow(ResultWindow::Variant::ShortSearch, db.state, real);
    w->load();
    // Exactly one box per case.
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(wrapped);
    testing::CloseAndFlush(w);
  }
}

TEST(ResultWindow, SearchWeekNoLongerComputableLeavesTheLowsEmpty) {
  ResultDb db;
  // The newest week: nothing after it.
  db.writeResult("Velkors.csv", db.weekly[299], 1, {"1,1301,\"極洋\",500"});
  Opened o(db);
  EXPECT_EQ(RowTexts(o.grid(), 1), (QStringList{"1", "1301", "極洋", "500", "", "", "", ""}));
  EXPECT_FALSE(testing::AnyWaitWindowVisible());
  EXPECT_TRUE(db.dialogs.messages.empty());
}

// Each screening's list is its own window: "結果②" shows list ② while ① is open.
TEST(ResultWindows, EachScreeningHasItsOwnListAndShowingAnOpenOneOnlyRaisesIt) {
  ResultDb db;
  // Holds at most one list window per screening kind; Show either opens one or raises the one
  // already open.
  ResultWindows windows(db.state, db.dialogs);
  // The state's search kind is set to match before each Show.
  db.state.SearchKind = ScreeningKind::ShortSearch1;
  windows.Show(ScreeningKind::ShortSearch1);
  QPointer<ResultWindow> first = windows.list(ScreeningKind::ShortSearch1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->MSFlexGrid1().rows(), 4);

  db.state.SearchKind = ScreeningKind::ShortSearch2;
  windows.Show(ScreeningKind::ShortSearch2);
  QPointer<ResultWindow> second = windows.list(ScreeningKind::ShortSearch2);
  ASSERT_TRUE(second);
  // A different kind gives a separate window; the first stays open with its own title.
  EXPECT_NE(second.data(), first.data());
  EXPECT_EQ(second->kind(), ScreeningKind::ShortSearch2);
  EXPECT_EQ(second->windowTitle(), QStringLiteral("空売り検索②結果"));
  EXPECT_EQ(second->MSFlexGrid1().rows(), 2);  // VelkorsK2.csv: 1302 alone
  EXPECT_EQ(second->CellCp932(1, ResultList::kCode), "1302");
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->windowTitle(), QStringLiteral("空売り検索①結果"));

  // A new run meanwhile changes nothing in an open list; the button only raises it, whatever
  // search was started last.
  db.writeResult("Velkors.csv", db.searchDate, 1, {"1,1302,\"ソニー表\",480.5"});
  // The file was rewritten, but the open list is only raised and still shows its four rows.
  windows.Show(ScreeningKind::ShortSearch1);
  EXPECT_EQ(windows.list(ScreeningKind::ShortSearch1), first.data());
  EXPECT_EQ(first->MSFlexGrid1().rows(), 4);

  windows.Show(ScreeningKind::HighZone);
  ASSERT_TRUE(windows.list(ScreeningKind::HighZone));
  EXPECT_EQ(windows.list(ScreeningKind::HighZone)->MSFlexGrid1().rows(), 3);

  // Closed, a list is read afresh at the next opening; the other stays.
  testing::CloseAndFlush(first);
  // The QPointer goes null once the closed window is deleted, and the registry no longer returns
  // it.
  EXPECT_FALSE(first);
  EXPECT_EQ(windows.list(ScreeningKind::ShortSearch1), nullptr);
  EXPECT_TRUE(second);
  windows.Show(ScreeningKind::ShortSearch1);
  ASSERT_TRUE(windows.list(ScreeningKind::ShortSearch1));
  // Reopened, list ① reads the rewritten file: header plus 1302.
  EXPECT_EQ(windows.list(ScreeningKind::ShortSearch1)->MSFlexGrid1().rows(), 2);

  // The buttons run whatever the program hooked in, with their window.
  std::vector<ResultWindow*> printed, funded;
  // The hooks get the window whose button was clicked, checked here with two different windows.
  windows.onPrint = [&](ResultWindow& w) { printed.push_back(&w); };
  windows.onFund = [&](ResultWindow& w) { funded.push_back(&w); };
  windows.list(ScreeningKind::ShortSearch2)->button(ResultWindow::Button::Print).click();
  windows.list(ScreeningKind::HighZone)->button(ResultWindow::Button::Fund).click();
  EXPECT_EQ(printed, std::vector<ResultWindow*>{windows.list(ScreeningKind::ShortSearch2)});
  EXPECT_EQ(funded, std::vector<ResultWindow*>{windows.list(ScreeningKind::HighZone)});
}

// The lists open down and right of the window that opens them, each screening at its own step.
TEST(ResultWindows, ListsCascadeFromTheMainWindow) {
  ResultDb db;
  QWidget main;
  main.setGeometry(40, 60, 300, 200);
  ResultWindows windows(db.state, db.dialogs, &main);
  // Each new list is offset by kCascadeStep in both directions from the previous one, starting
  // from the main window's frame.
  QPoint previous = main.frameGeometry().topLeft();
  for (ScreeningKind kind : {ScreeningKind::ShortSearch1, ScreeningKind::ShortSearch2, ScreeningKind::HighZone}) {
    windows.Show(kind);
    const QPoint at = windows.list(kind)->frameGeometry().topLeft();
    EXPECT_EQ(at - previous, QPoint(platform::kCascadeStep, platform::kCascadeStep)) << static_cast<int>(kind);
    previous = at;
  }
}

// Sends a single key press synchronously, with no release, straight to the widget.
void Key(QWidget* to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QCoreApplication::sendEvent(to, &press);
}

// Enter on a row does what a double-click does; the grid has the keyboard from the start, so no
// button takes the Enter meant for the list. Escape closes the chart, then the list.
TEST(ResultWindow, EnterOpensTheRowsChartAndEscapeCloses) {
  ResultDb db;
  Opened o(db);
  ResultWindow& w = *o.window;
  // Activating the window lets focusWidget report the grid.
  QApplication::setActiveWindow(&w);
  EXPECT_EQ(w.focusWidget(), &o.grid());

  int funds = 0;
  w.onFund = [&](ResultWindow&) { ++funds; };
  // Row 2 holds 1302, so Enter must open its chart.
  o.grid().setRow(2);
  Key(&o.grid(), Qt::Key_Return);
  QPointer<StockChartWindow> chart = w.chartWindow();
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->SelectedCode(), 1302);
  // Enter on another row (the keypad's too) shows it in the same chart.
  o.grid().setRow(1);
  Key(&o.grid(), Qt::Key_Enter, Qt::KeypadModifier);
  // A second Enter reuses the same chart window and changes only the code it shows.
  EXPECT_EQ(w.chartWindow(), chart.data());
  EXPECT_EQ(chart->SelectedCode(), 1301);
  // No Fund call: Enter went to the grid, not to a button.
  EXPECT_EQ(funds, 0);

  QApplication::setActiveWindow(chart);
  QTest::keyClick(chart.data(), Qt::Key_Escape);
  // Flushes deferred deletes so that the chart closed by Escape is really destroyed and its
  // QPointer becomes null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(chart);
  EXPECT_TRUE(w.isVisible());
  QApplication::setActiveWindow(&w);
  // With the chart gone, Escape on the grid hides the list.
  QTest::keyClick(&o.grid(), Qt::Key_Escape);
  EXPECT_FALSE(w.isVisible());
}

// A chart goes right of what it must not cover, else left, below, above; never off the screen.
TEST(PlaceClearOf, TriesTheFourSidesInTurnWithinTheScreen) {
  // Worked cases for an 812×472 chart on a 1280×800 screen, each 4 px clear of the rectangle.
  // Right: 10 + 400 + 4 = 414. Pushed up: 800 − 472 = 328. Left: 850 − 812 − 4 = 34. Below: 280 +
  // 17 + 4 = 301. Above: 700 − 472 − 4 = 224. No room: all four sides fail.
  const QRect screen(0, 0, 1280, 800);
  const QSize chart(812, 472);
  const struct {
    const char* what;
    QRect avoid;
    std::optional<QPoint> at;
  } cases[] = {
      {"right, at its height", QRect(10, 100, 400, 300), QPoint(414, 100)},
      {"right, pushed up to fit", QRect(10, 600, 400, 30), QPoint(414, 328)},
      {"left", QRect(850, 100, 400, 300), QPoint(34, 100)},
      {"below a row", QRect(262, 280, 576, 17), QPoint(262, 301)},
      {"above a low row", QRect(262, 700, 576, 17), QPoint(262, 224)},
      {"no room", QRect(200, 200, 900, 400), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<QPoint> at = platform::PlaceClearOf(chart, c.avoid, screen);
    EXPECT_EQ(at, c.at);
    if (at) {
      // Every found position must lie on the screen and clear of the rectangle.
      EXPECT_TRUE(screen.contains(QRect(*at, chart)));
      EXPECT_FALSE(QRect(*at, chart).intersects(c.avoid));
    }
  }
}

}  // namespace
}  // namespace quelbo
