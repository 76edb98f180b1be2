#pragma once
// A read-only grid of text cells with one fixed header row and one fixed first column, addressed
// like the classic flex grid: a flat text array (index = row x Cols + col, row 0 the header), the
// current row `Row`, `Rows`, `FixedRows` and `Cols`.
//
// Row 0 is drawn as the view's header, so it stays in place when the rows scroll; rows 1.. are the
// model's rows. Column 0 is an ordinary column drawn in the fixed colours.

#include <QColor>
#include <QHeaderView>
#include <QString>
#include <QTableView>
#include <vector>

namespace quelbo::platform {

class GridModel;

class Grid : public QTableView {
  Q_OBJECT

 public:
  explicit Grid(QWidget* parent = nullptr);
  ~Grid() override;

  // "No.|CODE|...": one column per field, the fields as header texts, each column as wide as its
  // text in the grid's font. Set the font first.
  void setFormatString(const QString& format);

  int Rows() const;
  // Keeps the text of the rows that stay; new rows are empty.
  void setRows(int rows);
  int Cols() const;
  void setCols(int cols);
  int FixedRows() const { return 1; }
  int FixedCols() const { return 1; }

  // The current row: 1..Rows-1, or 0 when the grid has no row below the header.
  int Row() const { return row_; }
  void setRow(int row);

  int GridCellIndex(int row, int col) const { return row * Cols() + col; }
  QString TextArray(int index) const;
  void setTextArray(int index, const QString& text);
  QString TextMatrix(int row, int col) const { return TextArray(GridCellIndex(row, col)); }
  void setTextMatrix(int row, int col, const QString& text) { setTextArray(GridCellIndex(row, col), text); }

  int ColWidth(int col) const;  // pixels
  void setColWidth(int col, int width);
  int RowHeight() const { return rowHeight_; }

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
  QColor BackColor() const { return backColor_; }
  QColor ForeColor() const { return foreColor_; }
  QColor BackColorFixed() const { return backColorFixed_; }
  QColor ForeColorFixed() const { return foreColorFixed_; }
  QColor BackColorSel() const { return backColorSel_; }
  QColor ForeColorSel() const { return foreColorSel_; }
  QColor BackColorBkg() const { return backColorBkg_; }
  QColor GridColor() const { return gridColor_; }
  QColor GridColorFixed() const { return gridColorFixed_; }

  // Where a cell is drawn, in the grid widget's coordinates (row 0: the header); empty when the
  // cell is scrolled out of sight.
  QRect CellRect(int row, int col) const;
  // Paints the grid now, for callers that keep the event loop busy.
  void Refresh();

  // General alignment: a cell holding a number is right-aligned, any other text left-aligned.
  static Qt::Alignment GeneralAlignment(const QString& text);

 signals:
  void DblClick();
  void RowChanged(int row);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class GridModel;
  friend class GridDelegate;
  friend class GridHeader;
  void applyRowHeight();
  void applyBkg();
  void selectCurrentRow();
  int clampedRow(int row) const;

  GridModel* model_ = nullptr;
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
};

}  // namespace quelbo::platform
