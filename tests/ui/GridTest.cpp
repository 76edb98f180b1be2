#include "platform/Grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>
#include <QFontMetrics>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "data/Cp932.h"
#include "fixture/Files.h"
#include "platform/AppSetup.h"

namespace quelbo::platform {
namespace {

struct ShownGrid {
  ShownGrid() {
    grid.setFont(GothicFont(9.75));
    grid.setFormatString(QStringLiteral("No.|CODE|－合格銘柄名－|検索日終値"));
    grid.setRows(4);
    grid.setBackColorFixed(QColor(128, 128, 255));
    grid.setBackColorSel(QColor(0, 0, 64));
    grid.setBackColorBkg(QColor(0, 128, 128));
    grid.resize(400, 200);
    grid.show();
    QCoreApplication::processEvents();
  }
  QRgb pixel(QPoint p) { return grid.grab().toImage().pixel(p); }
  // Just inside a cell's top-left corner: never text, never a line.
  QRgb cellBack(int row, int col) { return pixel(grid.cellRect(row, col).topLeft() + QPoint(1, 1)); }
  QPoint inViewport(int row, int col) { return grid.viewport()->mapFrom(&grid, grid.cellRect(row, col).center()); }

  Grid grid;
};

TEST(Grid, FormatStringMakesTheHeaderRowAndColumnWidths) {
  ShownGrid g;
  Grid& grid = g.grid;
  EXPECT_EQ(grid.cols(), 4);
  EXPECT_EQ(grid.rows(), 4);
  EXPECT_EQ(grid.fixedRows(), 1);
  EXPECT_EQ(grid.textArray(0), QStringLiteral("No."));
  EXPECT_EQ(grid.textArray(2), QStringLiteral("－合格銘柄名－"));
  EXPECT_EQ(grid.model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("検索日終値"));
  // Each column is as wide as its header text (plus the cell margins), whatever the others hold.
  const QFontMetrics fm(grid.font());
  for (int c = 0; c < 4; ++c) {
    const int text = fm.horizontalAdvance(grid.textArray(c));
    EXPECT_GE(grid.colWidth(c), text) << c;
    EXPECT_LE(grid.colWidth(c), text + 12) << c;
  }
  EXPECT_GT(grid.colWidth(2), 2 * grid.colWidth(1));
}

TEST(Grid, FlatTextArrayAndRows) {
  ShownGrid g;
  Grid& grid = g.grid;
  grid.setTextArray(grid.cellIndex(2, 1), QStringLiteral("1301"));
  EXPECT_EQ(grid.textArray(2 * 4 + 1), QStringLiteral("1301"));
  EXPECT_EQ(grid.textMatrix(2, 1), QStringLiteral("1301"));
  EXPECT_EQ(grid.model()->index(1, 1).data().toString(), QStringLiteral("1301"));
  // Out of range: ignored, read as empty.
  grid.setTextArray(99, QStringLiteral("x"));
  EXPECT_EQ(grid.textArray(99), QString());

  // Growing and shrinking keeps the rows that stay; the current row stays within the data rows.
  grid.setRow(3);
  EXPECT_EQ(grid.row(), 3);
  grid.setRows(3);
  EXPECT_EQ(grid.row(), 2);
  EXPECT_EQ(grid.textMatrix(2, 1), QStringLiteral("1301"));
  grid.setRows(6);
  EXPECT_EQ(grid.textMatrix(2, 1), QStringLiteral("1301"));
  EXPECT_EQ(grid.textMatrix(5, 1), QString());
  grid.setRow(0);
  EXPECT_EQ(grid.row(), 1);
  grid.setRow(99);
  EXPECT_EQ(grid.row(), 5);
  // Only the header: the current row is the header row.
  grid.setRows(1);
  EXPECT_EQ(grid.row(), 0);
  EXPECT_EQ(grid.textArray(0), QStringLiteral("No."));
  grid.setRows(3);
  EXPECT_EQ(grid.row(), 1);
}

TEST(Grid, GeneralAlignmentPutsNumbersRight) {
  const struct {
    const char* text;
    Qt::Alignment align;
  } cases[] = {{"1301", Qt::AlignRight}, {"-20.5", Qt::AlignRight}, {" 70", Qt::AlignRight},
               {"08/05/16", Qt::AlignLeft}, {"極洋", Qt::AlignLeft},  {"No.", Qt::AlignLeft},
               {"", Qt::AlignLeft}};
  for (const auto& c : cases) EXPECT_EQ(Grid::generalAlignment(QString::fromUtf8(c.text)), c.align) << c.text;
}

TEST(Grid, ColoursOfFixedSelectedAndEmptyAreas) {
  ShownGrid g;
  Grid& grid = g.grid;
  grid.setTextMatrix(1, 1, QStringLiteral("1301"));
  grid.setRow(1);
  EXPECT_EQ(g.cellBack(0, 2), qRgb(128, 128, 255));  // header
  EXPECT_EQ(g.cellBack(2, 0), qRgb(128, 128, 255));  // fixed column
  EXPECT_EQ(g.cellBack(1, 1), qRgb(0, 0, 64));       // selected row
  EXPECT_EQ(g.cellBack(2, 1), qRgb(255, 255, 255));  // plain cell
  // Lines: light grey between plain cells, black around fixed ones.
  EXPECT_EQ(g.pixel(grid.cellRect(2, 1).bottomRight()), qRgb(192, 192, 192));
  EXPECT_EQ(g.pixel(grid.cellRect(2, 0).bottomRight()), qRgb(0, 0, 0));
  EXPECT_EQ(g.pixel(grid.cellRect(0, 1).bottomRight()), qRgb(0, 0, 0));
  // Below the last row and right of the last column.
  const QRect last = grid.cellRect(3, 1);
  EXPECT_EQ(g.pixel(QPoint(last.left() + 2, last.bottom() + 10)), qRgb(0, 128, 128));
  EXPECT_EQ(g.pixel(grid.cellRect(2, 3).topRight() + QPoint(10, 2)), qRgb(0, 128, 128));

  // The selection follows the row.
  grid.setRow(2);
  EXPECT_EQ(g.cellBack(1, 1), qRgb(255, 255, 255));
  EXPECT_EQ(g.cellBack(2, 1), qRgb(0, 0, 64));
}

TEST(Grid, DoubleClickSelectsTheRowAndSignalsWithoutEditing) {
  ShownGrid g;
  Grid& grid = g.grid;
  QSignalSpy spy(&grid, &Grid::rowDoubleClicked);
  QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, g.inViewport(3, 2));
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(grid.row(), 3);
  EXPECT_EQ(grid.findChild<QLineEdit*>(), nullptr);  // no editor opened
  // A click moves the current row too.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, g.inViewport(2, 1));
  EXPECT_EQ(grid.row(), 2);
}

}  // namespace
}  // namespace quelbo::platform

namespace quelbo::platform {
namespace {

TEST(Grid, ColumnsFitTheirWidestTextAndDraggingCannotCutIt) {
  ShownGrid g;
  Grid& grid = g.grid;
  const QFontMetrics fm(grid.font());
  const QString name = QStringLiteral("ファーストリテイリング");
  const QString price = QStringLiteral("-12345919.30005");  // wider than its header
  grid.setTextMatrix(3, 2, name);
  grid.setTextMatrix(2, 3, price);
  grid.setTextMatrix(3, 0, QStringLiteral("1234"));
  // Header and every cell fit, texts of the fixed column too, with the cell margins.
  for (int c = 0; c < grid.cols(); ++c)
    for (int r = 0; r < grid.rows(); ++r)
      EXPECT_GE(grid.colWidth(c), fm.horizontalAdvance(grid.textMatrix(r, c)) + 8) << r << "," << c;
  EXPECT_EQ(grid.colWidth(2), grid.fitWidth(2));
  EXPECT_GE(grid.cellRect(3, 2).width(), fm.horizontalAdvance(name) + 8);

  // A right-aligned number keeps its leading digit inside the cell.
  QCoreApplication::processEvents();
  const QImage shot = grid.grab().toImage();
  const QRect cell = grid.cellRect(2, 3);
  bool inkNearLeft = false;
  for (int x = cell.left() + 1; x < cell.left() + 4 + fm.horizontalAdvance(QStringLiteral("9")); ++x)
    for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y) inkNearLeft |= shot.pixel(x, y) != qRgb(255, 255, 255);
  EXPECT_TRUE(inkNearLeft);
  // The area below the rows is the grid's background, under the fixed column too.
  EXPECT_EQ(shot.pixel(grid.cellRect(3, 0).bottomLeft() + QPoint(2, 20)), qRgb(0, 128, 128));

  // The user may widen a column by dragging, not narrow it below its text.
  const int fit = grid.colWidth(3);
  grid.horizontalHeader()->resizeSection(3, fit + 40);
  EXPECT_EQ(grid.colWidth(3), fit + 40);
  grid.horizontalHeader()->resizeSection(3, 10);
  EXPECT_EQ(grid.colWidth(3), fit);
  EXPECT_EQ(grid.horizontalHeader()->sectionResizeMode(3), QHeaderView::Interactive);
}

// A refill with shorter texts lets the columns shrink to them again, whether the widest text was
// written over or its row went; columns it did not touch stay as they are.
TEST(Grid, RefilledColumnsShrinkToTheirTextsAgain) {
  ShownGrid g;
  Grid& grid = g.grid;
  const int nameHeader = grid.colWidth(2), priceHeader = grid.colWidth(3);
  grid.setTextMatrix(1, 2, QStringLiteral("ファーストリテイリング"));
  grid.setTextMatrix(3, 3, QStringLiteral("-12345919.30005"));
  ASSERT_GT(grid.colWidth(2), nameHeader);
  ASSERT_GT(grid.colWidth(3), priceHeader);

  grid.setTextMatrix(1, 2, QStringLiteral("極洋"));  // written over
  grid.setRows(3);                                    // row 3 gone
  QCoreApplication::processEvents();
  EXPECT_EQ(grid.colWidth(2), nameHeader);
  EXPECT_EQ(grid.colWidth(3), priceHeader);
  EXPECT_EQ(grid.fitWidth(3), priceHeader);

  // Still never below a text it holds.
  grid.setTextMatrix(2, 3, QStringLiteral("123456789.5"));
  grid.shrinkColumns();
  EXPECT_GE(grid.colWidth(3), QFontMetrics(grid.font()).horizontalAdvance(QStringLiteral("123456789.5")) + 8);
}

// Enter on a row is a double-click on it; on a grid without rows it does nothing.
TEST(Grid, EnterActsAsADoubleClick) {
  ShownGrid g;
  Grid& grid = g.grid;
  QSignalSpy opened(&grid, &Grid::rowDoubleClicked);
  grid.setRow(2);
  QTest::keyClick(&grid, Qt::Key_Return);
  QTest::keyClick(&grid, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(opened.count(), 2);
  EXPECT_EQ(grid.row(), 2);
  grid.setRows(1);
  QTest::keyClick(&grid, Qt::Key_Return);
  EXPECT_EQ(opened.count(), 2);
}

// Commas, quotes, a tab and names only CP932 holds go out intact: tab-separated on the clipboard,
// CSV in a file; a selection of several rows takes only those, one row (the current) takes all.
TEST(Grid, CopyAndCsvTakeTheSelectionOrEveryRow) {
  ShownGrid g;
  Grid& grid = g.grid;
  const QString cells[3][4] = {{"1", "1301", "極洋,\"A\"", "500"},
                               {"2", "7203", "髙島屋①㈱", "1234.5"},
                               {"3", "9984", "tab\there", "-3"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) grid.setTextMatrix(r + 1, c, cells[r][c]);
  const std::string header = "No.\tCODE\t－合格銘柄名－\t検索日終値\r\n";
  const std::string all = header + "1\t1301\t\"極洋,\"\"A\"\"\"\t500\r\n2\t7203\t髙島屋①㈱\t1234.5\r\n" +
                          "3\t9984\t\"tab\there\"\t-3\r\n";

  grid.setRow(2);
  grid.setFocus();
  QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), all);

  // Rows 1 and 3 chosen with Ctrl.
  grid.setRow(1);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, g.inViewport(3, 1));
  QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
            header + "1\t1301\t\"極洋,\"\"A\"\"\"\t500\r\n3\t9984\t\"tab\there\"\t-3\r\n");

  QTemporaryDir dir;
  const std::string csvRows = "No.,CODE,－合格銘柄名－,検索日終値\r\n1,1301,\"極洋,\"\"A\"\"\",500\r\n"
                              "3,9984,tab\there,-3\r\n";
  for (CsvEncoding encoding : {CsvEncoding::Utf8Bom, CsvEncoding::Cp932}) {
    const QString path = dir.filePath(encoding == CsvEncoding::Cp932 ? "sjis.csv" : "utf8.csv");
    grid.setCsvFileChooser([&](QWidget*, CsvEncoding& e) {
      e = encoding;
      return path;
    });
    grid.saveCsv();
    EXPECT_EQ(quelbo::testing::Slurp(path.toStdString()),
              encoding == CsvEncoding::Cp932 ? Utf8ToCp932(csvRows) : "\xEF\xBB\xBF" + csvRows);
  }
  // All rows again once a single row is chosen; the CP932-only name keeps its bytes.
  grid.setRow(2);
  grid.setCsvFileChooser([&](QWidget*, CsvEncoding& e) {
    e = CsvEncoding::Cp932;
    return dir.filePath("all.csv");
  });
  grid.saveCsv();
  const std::string bytes = quelbo::testing::Slurp(dir.filePath("all.csv").toStdString());
  EXPECT_NE(bytes.find(Utf8ToCp932("髙島屋①㈱")), std::string::npos);
  EXPECT_EQ(Cp932ToUtf8(bytes).find('?'), std::string::npos);

  // A file that cannot be written is told, nothing is left; a cancelled dialog writes nothing.
  QStringList told;
  grid.setCsvProblemTeller([&](const QString& text) { told << text; });
  grid.setCsvFileChooser([&](QWidget*, CsvEncoding&) { return dir.filePath("missing/x.csv"); });
  grid.saveCsv();
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].startsWith(QStringLiteral("CSVファイルを保存できませんでした。"))) << told[0].toStdString();
  grid.setCsvFileChooser([&](QWidget*, CsvEncoding&) { return QString(); });
  grid.saveCsv();
  EXPECT_EQ(told.size(), 1);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

TEST(Grid, FixedColumnStaysAndRowsScrollWhole) {
  ShownGrid g;
  Grid& grid = g.grid;
  grid.setRows(40);
  for (int r = 1; r < 40; ++r) {
    grid.setTextMatrix(r, 0, QString::number(r));
    grid.setTextMatrix(r, 2, QStringLiteral("ファーストリテイリング") + QString::number(r));
  }
  grid.resize(180, 150);
  QCoreApplication::processEvents();
  const QRect fixedBefore = grid.cellRect(1, 0);
  const QRect cornerBefore = grid.cellRect(0, 0);
  ASSERT_FALSE(fixedBefore.isEmpty());

  // End: far right and far down.
  grid.setFocus();
  QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(&grid, Qt::Key_End);
  QCoreApplication::processEvents();
  ASSERT_GT(grid.horizontalScrollBar()->value(), 0);
  EXPECT_EQ(grid.cellRect(0, 0), cornerBefore);
  EXPECT_EQ(grid.row(), 39);
  const QRect fixedLast = grid.cellRect(39, 0);
  ASSERT_FALSE(fixedLast.isEmpty());
  EXPECT_EQ(fixedLast.left(), fixedBefore.left());
  EXPECT_EQ(g.pixel(fixedLast.topLeft() + QPoint(1, 1)), qRgb(128, 128, 255));
  EXPECT_EQ(grid.textMatrix(39, 0), QStringLiteral("39"));
  // The topmost visible row starts right under the header.
  const int top = grid.rowAt(0);
  EXPECT_EQ(grid.rowViewportPosition(top), 0);
  grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->value() - 1);
  EXPECT_EQ(grid.rowViewportPosition(grid.rowAt(0)), 0);
}

TEST(Grid, DoubleClickOnTheFixedColumnOpensItsRow) {
  ShownGrid g;
  Grid& grid = g.grid;
  QSignalSpy spy(&grid, &Grid::rowDoubleClicked);
  QHeaderView* rows = grid.verticalHeader();
  const QPoint at = rows->viewport()->mapFrom(&grid, grid.cellRect(2, 0).center());
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(grid.row(), 2);
  QTest::mouseDClick(rows->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(grid.row(), 2);
}

}  // namespace
}  // namespace quelbo::platform
