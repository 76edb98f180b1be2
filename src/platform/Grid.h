#pragma once
// A read-only grid of text cells with one fixed header row and one fixed first column, addressed
// like the classic flex grid: a flat text array (index = row x cols + col, row 0 the header), the
// current row `row`, `rows`, `fixedRows` and `cols`. Its names follow Qt's, as all of platform/.
//
// Row 0 is drawn as the view's header, so it stays in place when the rows scroll; rows 1.. are the
// model's rows. Column 0 is drawn as the view's row header, so it stays in place when the other
// columns scroll sideways; its header text sits in the corner. Rows scroll whole.
//
// No text is ever cut: a column widens to its widest text as texts arrive and never gets narrower
// than that, while the user may drag the columns wider. When a refill leaves only shorter texts
// (fewer rows, or the widest text replaced), the column shrinks to fit them again.
//
// Enter on a row acts as a double-click on it.
//
// Lists go out to a spreadsheet: Ctrl+C (and the context menu's "コピー") puts the header and the
// selected rows (several, chosen with Shift or Ctrl), or every row when at most one is selected,
// on the clipboard as tab-separated text; "CSVで保存…" writes the same cells into a CSV file.

#include <QColor>
#include <QHeaderView>
#include <QString>
#include <QTableView>
#include <functional>
#include <vector>

#include "data/CsvText.h"

namespace quelbo::platform {

class GridModel;

class Grid : public QTableView {
  Q_OBJECT

 public:
  explicit Grid(QWidget* parent = nullptr);
  ~Grid() override;

  // "No.|CODE|...": one column per field, the fields as header texts, each column as wide as its
  // text in the grid's font. Set the font first; a later font change fits the columns again.
  void setFormatString(const QString& format);

  int rows() const;
  // Keeps the text of the rows that stay; new rows are empty.
  void setRows(int rows);
  int cols() const;
  void setCols(int cols);
  int fixedRows() const { return 1; }
  int fixedCols() const { return 1; }

  // The current row: 1..Rows-1, or 0 when the grid has no row below the header.
  int row() const { return row_; }
  void setRow(int row);

  int cellIndex(int row, int col) const { return row * cols() + col; }
  QString textArray(int index) const;
  void setTextArray(int index, const QString& text);
  QString textMatrix(int row, int col) const { return textArray(cellIndex(row, col)); }
  void setTextMatrix(int row, int col, const QString& text) { setTextArray(cellIndex(row, col), text); }

  int colWidth(int col) const;  // pixels
  // Never below the width the column's texts need.
  void setColWidth(int col, int width);
  // The width the column's widest text (header included) needs.
  int fitWidth(int col) const;
  // Fits the columns whose widest text went away to the texts they hold now. Runs by itself once
  // control is back in the event loop; callers that measure before that may run it at once.
  void shrinkColumns();

  // Colours. Defaults: white cells with black text, fixed cells light grey, selection in the
  // system's highlight, grid lines light grey, lines of the fixed cells black, grey beyond the cells.
  void setBackColor(const QColor& c);
  void setForeColor(const QColor& c);
  void setBackColorFixed(const QColor& c);
  void setForeColorFixed(const QColor& c);
  void setBackColorSel(const QColor& c);
  void setForeColorSel(const QColor& c);
  void setBackColorBkg(const QColor& c);
  void setGridColor(const QColor& c);
  void setGridColorFixed(const QColor& c);
  QColor backColorFixed() const { return backColorFixed_; }
  QColor backColorSel() const { return backColorSel_; }
  QColor backColorBkg() const { return backColorBkg_; }

  // Where a cell is drawn, in the grid widget's coordinates (row 0: the header); empty when the
  // cell is scrolled out of sight.
  QRect cellRect(int row, int col) const;
  // Paints the grid now, for callers that keep the event loop busy.
  void refresh();

  // General alignment: a cell holding a number is right-aligned, any other text left-aligned.
  static Qt::Alignment generalAlignment(const QString& text);

  // What a copy and a CSV file take, cells as shown (UTF-8): the header row, then the selected
  // rows when more than one is selected, else every row.
  TextTable takenRows() const;
  void copyToClipboard() const;
  // Asks for a file and its encoding and writes takenRows() there, atomically; a failure is told.
  void saveCsv();
  // Where "CSVで保存…" asks for the path (empty: cancelled) and the encoding; the default is the
  // save dialog with one filter per encoding. Tests put their own.
  using CsvFileChooser = std::function<QString(QWidget* owner, CsvEncoding& encoding)>;
  void setCsvFileChooser(CsvFileChooser chooser) { chooseCsvFile_ = std::move(chooser); }
  // How a failed write is told (default: a warning box).
  void setCsvProblemTeller(std::function<void(const QString&)> tell) { tellCsvProblem_ = std::move(tell); }

 signals:
  void rowDoubleClicked();
  void rowChanged(int row);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void updateGeometries() override;
  bool viewportEvent(QEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class GridModel;
  friend class GridDelegate;
  friend class GridHeader;
  friend class GridRowHeader;
  void applyRowHeight();
  // Widens `col` for `text` when it needs more room.
  void fitText(int col, const QString& text);
  void refitAll();
  // Column `col` may be wider than its texts now: shrink it at the next turn of the event loop.
  void markShrink(int col);
  void measureAscii();
  int textWidth(const QString& text) const;
  // At the end of the rows the view aligns the last row with the bottom, which hides half a row
  // under the header: keep the top row whole instead.
  void alignTopRow();
  // The cells, both headers and the corner.
  void repaintFixed();
  void applyBkg();
  void selectCurrentRow();
  int clampedRow(int row) const;

  GridModel* model_ = nullptr;
  QWidget* corner_ = nullptr;
  int col0Width_ = 64;
  std::vector<int> fit_;  // per column: the width its texts need
  std::vector<bool> shrink_;  // per column: its widest text was replaced or removed
  bool shrinkQueued_ = false;
  int asciiMax_ = 0;      // advance of the widest printable ASCII glyph
  int row_ = 1;
  int rowHeight_ = 17;
  QColor backColor_{255, 255, 255};
  QColor foreColor_{0, 0, 0};
  QColor backColorFixed_{192, 192, 192};
  QColor foreColorFixed_{0, 0, 0};
  QColor backColorSel_{0, 0, 128};
  QColor foreColorSel_{255, 255, 255};
  QColor backColorBkg_{128, 128, 128};
  QColor gridColor_{192, 192, 192};
  QColor gridColorFixed_{0, 0, 0};
  CsvFileChooser chooseCsvFile_;
  std::function<void(const QString&)> tellCsvProblem_;
};

}  // namespace quelbo::platform
