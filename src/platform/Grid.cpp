/*
 * A spreadsheet-like grid built on QTableView, with every cell kept in one flat array indexed row
 * * cols + column. Array row 0 is the column header, drawn by GridHeader and the corner button.
 * Column 0 of the other rows is the row header, drawn by GridRowHeader while the table hides that
 * column. So the model exposes rows 1.. and the delegate draws the rest. Setting text only widens
 * columns, through fit_; a column whose widest text may be gone is rescanned later by a queued
 * shrinkColumns. row_ holds the current grid row; selectCurrentRow and currentChanged keep it and
 * the selection in step.
 */
#include "platform/Grid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QAbstractTableModel>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>

#include "data/DataError.h"

namespace quelbo::platform {

namespace {
constexpr int kCellMargin = 4;  // pixels between a cell's text and its side lines

void DrawCell(QPainter* p, const QRect& r, const QString& text, const QFont& font, const QColor& back,
              const QColor& fore, const QColor& lines) {
  p->fillRect(r, back);
  p->save();
  // Text is clipped one pixel short of the right and bottom edges, so it never paints over the
  // cell's own lines.
  p->setClipRect(r.adjusted(0, 0, -1, -1));
  p->setFont(font);
  p->setPen(fore);
  const QRect textRect = r.adjusted(kCellMargin, 0, -kCellMargin - 1, -1);
  // Numbers align right and other text aligns left, through generalAlignment, on a single line
  // without wrapping.
  p->drawText(textRect, int(Grid::generalAlignment(text) | Qt::AlignVCenter | Qt::TextSingleLine), text);
  p->restore();
  // Each cell draws its right and bottom line; the first row and column get theirs from the frame.
  p->setPen(QPen(lines, 0));
  p->drawLine(r.topRight(), r.bottomRight());
  p->drawLine(r.bottomLeft(), r.bottomRight());
}

}  // namespace

// Rows 1.. of the grid; row 0 is the header data.
class GridModel : public QAbstractTableModel {
 public:
  // Starts as a 2x2 grid: four cells, matching rows_ and cols_ below.
  explicit GridModel(Grid* grid) : QAbstractTableModel(grid), cells_(4) {}

  // Grid row 0 is the horizontal header, so the model has one row fewer than the grid.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_ - 1; }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : cols_; }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    // Model row r is grid row r+1; example with 3 columns: model cell (0,2) reads array cell
    // (0+1)*3+2 = 5.
    const QString& text = cells_[static_cast<size_t>((index.row() + 1) * cols_ + index.column())];
    switch (role) {
      case Qt::DisplayRole: return text;
      case Qt::TextAlignmentRole: return int(Grid::generalAlignment(text) | Qt::AlignVCenter);
      default: return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= cols_) return {};
    if (role == Qt::DisplayRole) return cells_[static_cast<size_t>(section)];
    return {};
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  const QString& text(int index) const { return cells_[static_cast<size_t>(index)]; }

  void setText(int index, const QString& text) {
    QString& cell = cells_[static_cast<size_t>(index)];
    // An unchanged text emits nothing, so refilling a list with the same values triggers no
    // repaint.
    if (cell == text) return;
    cell = text;
    const int row = index / cols_, col = index % cols_;
    // Row 0 cells are header texts and are reported as header changes; any other cell is reported
    // at the model row one above its grid row.
    if (row == 0) {
      emit headerDataChanged(Qt::Horizontal, col, col);
    } else {
      const QModelIndex i = createIndex(row - 1, col);
      emit dataChanged(i, i, {Qt::DisplayRole});
    }
  }

  void reshape(int rows, int cols) {
    // Never smaller than 1x1. The top-left block shared by the old and new shapes keeps its texts;
    // the rest starts empty. Example: going from 3x2 to 2x3 keeps the four cells of rows 0-1,
    // columns 0-1.
    rows = std::max(rows, 1);
    cols = std::max(cols, 1);
    if (rows == rows_ && cols == cols_) return;
    // A shape change is a full model reset, which drops the current index and selection; setRows
    // and setCols select row_ again afterwards.
    beginResetModel();
    std::vector<QString> fresh(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    const int keepRows = std::min(rows, rows_), keepCols = std::min(cols, cols_);
    for (int r = 0; r < keepRows; ++r)
      for (int c = 0; c < keepCols; ++c)
        fresh[static_cast<size_t>(r * cols + c)] = std::move(cells_[static_cast<size_t>(r * cols_ + c)]);
    cells_ = std::move(fresh);
    rows_ = rows;
    cols_ = cols;
    endResetModel();
  }

 private:
  int rows_ = 2, cols_ = 2;
  std::vector<QString> cells_;
};

class GridDelegate : public QStyledItemDelegate {
 public:
  explicit GridDelegate(Grid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool fixed = index.column() < grid_->fixedCols();
    // Fixed columns ignore the selection and always draw in the fixed colours, with their own line
    // colour.
    const bool selected = !fixed && (option.state & QStyle::State_Selected);
    const QColor back = fixed ? grid_->backColorFixed_ : selected ? grid_->backColorSel_ : grid_->backColor_;
    const QColor fore = fixed ? grid_->foreColorFixed_ : selected ? grid_->foreColorSel_ : grid_->foreColor_;
    const QColor lines = fixed ? grid_->gridColorFixed_ : grid_->gridColor_;
    DrawCell(p, option.rect, index.data(Qt::DisplayRole).toString(), option.font, back, fore, lines);
  }

 private:
  Grid* grid_;
};

// Row 0: flat cells in the fixed colours, as tall as a row. The user drags its section edges.
class GridHeader : public QHeaderView {
 public:
  explicit GridHeader(Grid* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid) {
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setMinimumSectionSize(1);
  }

  // The header is exactly one row tall, the height set by applyRowHeight.
  QSize sizeHint() const override { return QSize(QHeaderView::sizeHint().width(), grid_->rowHeight_); }

 protected:
  void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override {
    if (!rect.isValid()) return;
    DrawCell(p, rect, grid_->textArray(logicalIndex), font(), grid_->backColorFixed_, grid_->foreColorFixed_,
             grid_->gridColorFixed_);
  }

 private:
  Grid* grid_;
};

// Column 0 of rows 1..: the row header, so that it stays put while the other columns scroll.
class GridRowHeader : public QHeaderView {
 public:
  explicit GridRowHeader(Grid* grid) : QHeaderView(Qt::Vertical, grid), grid_(grid) {
    setSectionsClickable(true);  // a click selects the row, as on any cell
    setHighlightSections(false);
    // All rows keep the height set by applyRowHeight, and the user cannot drag them.
    setSectionResizeMode(QHeaderView::Fixed);
    setMinimumSectionSize(1);
  }

 protected:
  void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override {
    if (!rect.isValid()) return;
    // Section i of the row header is model row i, which is grid row i+1, so it shows array cell
    // (i+1)*cols.
    DrawCell(p, rect, grid_->textArray((logicalIndex + 1) * grid_->cols()), font(), grid_->backColorFixed_,
             grid_->foreColorFixed_, grid_->gridColorFixed_);
  }

 private:
  Grid* grid_;
};

Grid::Grid(QWidget* parent) : QTableView(parent) {
  model_ = new GridModel(this);
  setModel(model_);
  setItemDelegate(new GridDelegate(this));
  setHorizontalHeader(new GridHeader(this));
  setVerticalHeader(new GridRowHeader(this));
  // fit_ starts at zero for each column, so the first text set in a column sets its width floor.
  fit_.assign(static_cast<size_t>(cols()), 0);
  measureAscii();
  // The row header shows column 0, so the table hides its own copy.
  setColumnHidden(0, true);
  horizontalHeader()->setDefaultSectionSize(64);
  // The row header takes column 0's width, which is kept in col0Width_ rather than in a header
  // section.
  verticalHeader()->setFixedWidth(col0Width_);
  // Whole rows, so that no row hides half under the header; columns glide.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Dragging may widen a column, never cut its text.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int size) {
    // Column 0 is skipped because its width belongs to the row header; any other column dragged
    // below its fitted width springs back to it.
    if (col > 0 && col < static_cast<int>(fit_.size()) && size < fit_[static_cast<size_t>(col)])
      horizontalHeader()->resizeSection(col, fit_[static_cast<size_t>(col)]);
  });
  connect(verticalHeader(), &QHeaderView::sectionDoubleClicked, this, [this](int section) {
    // Row-header section s is grid row s+1.
    setRow(section + 1);
    emit rowDoubleClicked();
  });
  // The corner above the fixed column shows its header text.
  corner_ = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
  // The first direct QAbstractButton child is taken as the table's corner button; eventFilter
  // replaces its painting.
  if (corner_) corner_->installEventFilter(this);
  setShowGrid(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Several rows can be chosen for a copy; a plain click or key still chooses one.
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setWordWrap(false);
  setTextElideMode(Qt::ElideNone);
  setCornerButtonEnabled(false);
  setTabKeyNavigation(false);
  // Row height, background and the first selection are set last, once the headers they act on
  // exist.
  applyRowHeight();
  applyBkg();
  selectCurrentRow();
}

Grid::~Grid() = default;

Qt::Alignment Grid::generalAlignment(const QString& text) {
  bool ok = false;
  // Parsed in the C locale after trimming: " 12.5" and "-3" align right, while "abc" and an empty
  // text align left.
  QLocale::c().toDouble(text.trimmed(), &ok);
  return ok ? Qt::AlignRight : Qt::AlignLeft;
}

void Grid::setFormatString(const QString& format) {
  // Each '|'-separated field becomes a column, and the field is that column's header text in row
  // 0; example: "Code|Name|Price" gives 3 columns. Every width is then measured again from
  // scratch.
  const QStringList fields = format.split(QLatin1Char('|'));
  setCols(static_cast<int>(fields.size()));
  for (int c = 0; c < fields.size(); ++c) model_->setText(c, fields[c]);
  refitAll();
}

int Grid::textWidth(const QString& text) const {
  // Width of the text plus a 4-pixel margin on each side and one pixel for the cell line, so
  // advance + 9.
  return QFontMetrics(font()).horizontalAdvance(text) + 2 * kCellMargin + 1;
}

void Grid::measureAscii() {
  const QFontMetrics fm(font());
  asciiMax_ = 0;
  // asciiMax_ is the widest printable ASCII glyph, 0x20 to 0x7E; it bounds short ASCII texts so
  // they can skip measuring.
  for (char16_t c = 0x20; c < 0x7F; ++c) asciiMax_ = std::max(asciiMax_, fm.horizontalAdvance(QChar(c)));
}

void Grid::fitText(int col, const QString& text) {
  int& fit = fit_[static_cast<size_t>(col)];
  // Measuring is the dear part of filling a long list: a plain ASCII text (a number, a date) that
  // fits even in its widest glyphs needs no measure.
  const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
  // Example: widest glyph 8 and text "123.45" of 6 characters give 6*8+9 = 57, so with fit at 60
  // nothing is measured.
  if (ascii && static_cast<int>(text.size()) * asciiMax_ + 2 * kCellMargin + 1 <= fit) return;
  const int need = textWidth(text);
  if (need <= fit) return;
  fit = need;
  // fit_ only grows here, and the column widens only when its current width falls short; it never
  // narrows here.
  if (colWidth(col) < need) setColWidth(col, need);
}

void Grid::refitAll() {
  // Every column's floor goes back to zero and every column is marked, then rescanned at once
  // rather than queued.
  fit_.assign(static_cast<size_t>(cols()), 0);
  shrink_.assign(static_cast<size_t>(cols()), true);
  shrinkColumns();
}

void Grid::markShrink(int col) {
  // After setCols, shrink_ may be shorter than the column count; the new entries start unmarked.
  shrink_.resize(static_cast<size_t>(cols()), false);
  shrink_[static_cast<size_t>(col)] = true;
  if (shrinkQueued_) return;
  shrinkQueued_ = true;
  // One queued call serves every mark made before control returns to the event loop; example:
  // replacing 500 cells queues a single rescan.
  QMetaObject::invokeMethod(this, [this] { shrinkColumns(); }, Qt::QueuedConnection);
}

void Grid::shrinkColumns() {
  // Cleared first, so a mark made later queues a new call.
  shrinkQueued_ = false;
  shrink_.resize(static_cast<size_t>(cols()), false);
  for (int c = 0; c < cols(); ++c) {
    if (!shrink_[static_cast<size_t>(c)]) continue;
    shrink_[static_cast<size_t>(c)] = false;
    // The narrowest a column gets is the width of an empty cell, the 9 pixels of margins.
    int need = textWidth(QString());
    // All rows are scanned, header row 0 included, so a column never gets narrower than its header
    // text.
    for (int r = 0; r < rows(); ++r) {
      const QString text = model_->text(cellIndex(r, c));
      if (!text.isEmpty()) need = std::max(need, textWidth(text));
    }
    // fit_ is lowered before setColWidth, whose floor would otherwise keep the old, wider fit;
    // this is how a column narrows.
    fit_[static_cast<size_t>(c)] = need;
    setColWidth(c, need);
  }
}

int Grid::fitWidth(int col) const {
  return col >= 0 && col < static_cast<int>(fit_.size()) ? fit_[static_cast<size_t>(col)] : 0;
}

int Grid::rows() const { return model_->rows(); }
int Grid::cols() const { return model_->cols(); }

int Grid::clampedRow(int row) const {
  // With no data rows the result is 0; otherwise the row is clamped into the data rows. Example
  // with 5 rows and 1 fixed: row 9 gives 4.
  if (rows() <= fixedRows()) return 0;
  return std::clamp(row, fixedRows(), rows() - 1);
}

void Grid::setRows(int rows) {
  const int keep = row_;
  // Rows that go may have held a column's widest text.
  if (rows < this->rows())
    for (int c = 0; c < cols(); ++c) markShrink(c);
  model_->reshape(rows, cols());
  // The reset reshape also drops the hidden state of column 0, as in setCols.
  setColumnHidden(0, true);
  // A row_ of 0, meaning no data row was chosen, becomes the first data row; any other row is
  // kept, clamped to the new count.
  row_ = clampedRow(keep == 0 ? fixedRows() : keep);
  selectCurrentRow();
}

void Grid::setCols(int cols) {
  model_->reshape(rows(), cols);
  fit_.resize(static_cast<size_t>(model_->cols()), 0);
  // A reset header forgets its hidden sections: column 0 lives in the row header.
  setColumnHidden(0, true);
  row_ = clampedRow(row_ == 0 ? fixedRows() : row_);
  selectCurrentRow();
}

void Grid::setRow(int row) {
  row_ = clampedRow(row);
  selectCurrentRow();
}

void Grid::selectCurrentRow() {
  if (row_ < fixedRows()) {
    clearSelection();
    return;
  }
  // The current column is kept if there is one, else the first non-fixed column is used, clamped
  // into the columns.
  const int col = std::clamp(currentIndex().isValid() ? currentIndex().column() : fixedCols(), 0, cols() - 1);
  // Grid row row_ is model row row_-1.
  const QModelIndex index = model_->index(row_ - 1, col);
  setCurrentIndex(index);
  // Choosing a row from the program leaves it the only one selected, whatever keys are held.
  selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QString Grid::textArray(int index) const {
  // Out-of-range indices read as empty text; setTextArray ignores them.
  if (index < 0 || index >= rows() * cols()) return {};
  return model_->text(index);
}

void Grid::setTextArray(int index, const QString& text) {
  if (index < 0 || index >= rows() * cols()) return;
  const int col = index % cols();
  // Filling empty cells, the common case, needs no measure of what was there; nor does an ASCII
  // text too short to be the widest even in its widest glyphs.
  const QString old = model_->text(index);
  if (!old.isEmpty() && old != text) {
    const bool ascii = std::all_of(old.begin(), old.end(), [](QChar c) { return c.unicode() < 0x80; });
    // Example: asciiMax_ 8, fit 60 and old text "99" give 2*8+9 = 25 < 60, so "99" cannot have
    // been the widest and no rescan is queued; an old text at least as wide as the fit may have
    // set the width, so it marks the column.
    const bool narrow = ascii && static_cast<int>(old.size()) * asciiMax_ + 2 * kCellMargin + 1 < fitWidth(col);
    if (!narrow && textWidth(old) >= fitWidth(col)) markShrink(col);
  }
  model_->setText(index, text);
  fitText(col, text);
  // The row header paints column 0 texts straight from the array, so its viewport is repainted
  // here.
  if (index % cols() == 0) verticalHeader()->viewport()->update();
}

int Grid::colWidth(int col) const { return col == 0 ? col0Width_ : horizontalHeader()->sectionSize(col); }

void Grid::setColWidth(int col, int width) {
  if (col < 0 || col >= cols()) return;
  // Never narrower than the column's fitted width, so no text is cut; example: with fit 57, asking
  // for 40 sets 57.
  width = std::max(width, fitWidth(col));
  if (col == 0) {
    col0Width_ = width;
    verticalHeader()->setFixedWidth(width);
    // updateGeometries moves the table viewport to sit beside the resized row header.
    updateGeometries();
  } else {
    horizontalHeader()->resizeSection(col, width);
  }
}

void Grid::setBackColor(const QColor& c) { backColor_ = c; viewport()->update(); }
void Grid::setForeColor(const QColor& c) { foreColor_ = c; viewport()->update(); }
void Grid::setBackColorFixed(const QColor& c) {
  backColorFixed_ = c;
  // Fixed colours appear in the delegate, both headers and the corner, so all four repaint.
  repaintFixed();
}
void Grid::setForeColorFixed(const QColor& c) {
  foreColorFixed_ = c;
  repaintFixed();
}
void Grid::setBackColorSel(const QColor& c) { backColorSel_ = c; viewport()->update(); }
void Grid::setForeColorSel(const QColor& c) { foreColorSel_ = c; viewport()->update(); }
void Grid::setBackColorBkg(const QColor& c) {
  backColorBkg_ = c;
  applyBkg();
}
void Grid::setGridColor(const QColor& c) { gridColor_ = c; viewport()->update(); }
void Grid::setGridColorFixed(const QColor& c) {
  gridColorFixed_ = c;
  repaintFixed();
}

void Grid::applyBkg() {
  // Base, Window and Button all take the background colour on the table viewport, the row header
  // and both header viewports, so the space outside the cells shows it whichever role a widget
  // fills with.
  for (QWidget* w : {viewport(), horizontalHeader()->viewport(), static_cast<QWidget*>(verticalHeader()),
                     verticalHeader()->viewport()}) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, backColorBkg_);
    p.setColor(QPalette::Window, backColorBkg_);
    p.setColor(QPalette::Button, backColorBkg_);
    w->setPalette(p);
    w->setAutoFillBackground(true);
    w->update();
  }
}

void Grid::applyRowHeight() {
  // Row height is the font's line height plus 4 pixels; the column header gets the same height, so
  // row 0 looks like every other row.
  rowHeight_ = QFontMetrics(font()).height() + 4;
  verticalHeader()->setDefaultSectionSize(rowHeight_);
  horizontalHeader()->setFixedHeight(rowHeight_);
}

QRect Grid::cellRect(int row, int col) const {
  // Rectangles are in the grid's own coordinates. They are empty when out of range or scrolled out
  // of sight, except in row 0, whose cells are returned without a visibility check.
  if (row < 0 || row >= rows() || col < 0 || col >= cols()) return {};
  if (col == 0) {
    // Cell (0,0) is the corner button.
    if (row == 0) return corner_ ? corner_->geometry() : QRect();
    const QHeaderView* v = verticalHeader();
    const int y = v->sectionViewportPosition(row - 1);
    const QRect r(0, y, v->width(), v->sectionSize(row - 1));
    if (!v->viewport()->rect().intersects(r)) return {};
    return QRect(v->viewport()->mapTo(this, r.topLeft()), r.size());
  }
  const QHeaderView* h = horizontalHeader();
  const int x = h->sectionViewportPosition(col);
  const int w = h->sectionSize(col);
  if (row == 0) return QRect(h->mapTo(this, QPoint(x, 0)), QSize(w, h->height()));
  const QRect r = visualRect(model_->index(row - 1, col));
  if (!r.isValid() || !viewport()->rect().intersects(r)) return {};
  return QRect(viewport()->mapTo(this, r.topLeft()), r.size());
}

void Grid::refresh() {
  // repaint, unlike the update calls elsewhere, draws before returning, even while the event loop
  // is not running.
  horizontalHeader()->viewport()->repaint();
  verticalHeader()->viewport()->repaint();
  viewport()->repaint();
}

void Grid::repaintFixed() {
  viewport()->update();
  horizontalHeader()->viewport()->update();
  verticalHeader()->viewport()->update();
  if (corner_) corner_->update();
}

void Grid::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  // After every scroll the row header is realigned to whole rows.
  alignTopRow();
}

void Grid::updateGeometries() {
  QTableView::updateGeometries();
  alignTopRow();
}

void Grid::alignTopRow() {
  QHeaderView* rows = verticalHeader();
  const int top = verticalScrollBar()->value();
  if (top < 0 || top >= rows->count()) return;
  // With per-item vertical scrolling the scroll bar's value is the top visual row; the row
  // header's offset is set to that row's pixel position, so header rows line up with the cells. An
  // out-of-range value leaves the offset alone.
  const int whole = rows->sectionPosition(rows->logicalIndex(top));
  if (rows->offset() == whole) return;
  rows->setOffset(whole);
  viewport()->update();
}

bool Grid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == corner_ && event->type() == QEvent::Paint) {
    QPainter p(corner_);
    // The corner shows cell 0 in the fixed colours; returning true keeps the button's own painting
    // from running.
    DrawCell(&p, corner_->rect(), textArray(0), font(), backColorFixed_, foreColorFixed_, gridColorFixed_);
    return true;
  }
  return QTableView::eventFilter(watched, event);
}

void Grid::mouseDoubleClickEvent(QMouseEvent* event) {
  // After the base handling, any double-click on the cell area emits rowDoubleClicked.
  QTableView::mouseDoubleClickEvent(event);
  emit rowDoubleClicked();
}

TextTable Grid::takenRows() const {
  std::vector<int> rows;
  // Model rows become grid rows by adding fixedRows(); several selected cells of one row collapse
  // into one entry after sorting.
  for (const QModelIndex& index : selectionModel()->selectedIndexes()) rows.push_back(index.row() + fixedRows());
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  // With fewer than two distinct selected rows, every data row is taken, so a plain click still
  // copies the whole list. Row 0, the headers, always comes first. Example with one fixed row:
  // selecting model rows 4 and 2 gives grid rows 0, 3, 5.
  if (rows.size() < 2) {
    rows.clear();
    for (int r = fixedRows(); r < this->rows(); ++r) rows.push_back(r);
  }
  rows.insert(rows.begin(), 0);
  TextTable table;
  for (int r : rows) {
    std::vector<std::string>& cells = table.emplace_back();
    for (int c = 0; c < cols(); ++c) cells.push_back(textMatrix(r, c).toStdString());
  }
  return table;
}

void Grid::copyToClipboard() const {
  QApplication::clipboard()->setText(QString::fromStdString(TabSeparatedText(takenRows())));
}

void Grid::saveCsv() {
  // UTF-8 with BOM unless the Shift_JIS/CP932 filter is chosen; when chooseCsvFile_ is set, it
  // replaces the file dialog and supplies both the path and the encoding.
  CsvEncoding encoding = CsvEncoding::Utf8Bom;
  QString path;
  if (chooseCsvFile_) {
    path = chooseCsvFile_(this, encoding);
  } else {
    const QString utf8 = QStringLiteral("CSV UTF-8 (*.csv)"), cp932 = QStringLiteral("CSV Shift_JIS/CP932 (*.csv)");
    QString filter = utf8;
    path = QFileDialog::getSaveFileName(this, QStringLiteral("CSVで保存"), QString(), utf8 + ";;" + cp932, &filter);
    // A path from the file dialog gets ".csv" added unless it already ends that way, in any letter
    // case.
    if (!path.isEmpty() && !path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) path += QStringLiteral(".csv");
    if (filter == cp932) encoding = CsvEncoding::Cp932;
  }
  // An empty path means the choice was cancelled, so nothing is written.
  if (path.isEmpty()) return;
  try {
    WriteCsvTable(path.toStdString(), takenRows(), encoding);
  } catch (const DataError& e) {
    const QString text = QStringLiteral("CSVファイルを保存できませんでした。\n") + QString::fromStdString(e.what());
    if (tellCsvProblem_)
      tellCsvProblem_(text);
    else
      QMessageBox::warning(this, QStringLiteral("CSVで保存"), text);
  }
}

void Grid::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(QStringLiteral("コピー"), this, [this] { copyToClipboard(); });
  menu.addAction(QStringLiteral("CSVで保存…"), this, [this] { saveCsv(); });
  menu.exec(event->globalPos());
}

void Grid::keyPressEvent(QKeyEvent* event) {
  // The keypad flag is masked off, so the keypad's Enter counts as plain Enter.
  const auto mods = event->modifiers() & ~Qt::KeypadModifier;
  if (event->matches(QKeySequence::Copy)) {
    event->accept();
    copyToClipboard();
    return;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
    event->accept();
    // Enter opens the current row as a double-click would, but only when a data row is current;
    // the key is consumed either way.
    if (row_ >= fixedRows()) emit rowDoubleClicked();
    return;
  }
  QTableView::keyPressEvent(event);
}

bool Grid::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    // The grid's own tool tip shows over every cell, in place of any per-cell tip; an empty one
    // hides whatever tip is showing.
    if (toolTip().isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), toolTip(), this);
    }
    return true;
  }
  return QTableView::viewportEvent(event);
}

void Grid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // A model reset clears the current cell for a moment; the row is restored right after.
  if (!current.isValid()) return;
  const int row = current.row() + 1;
  // Moving within the same row emits nothing, so rowChanged fires once per real change of row.
  if (row == row_) return;
  row_ = row;
  emit rowChanged(row_);
}

void Grid::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // A new font changes the row height, the ASCII bound and every text width, so all three are
    // derived again.
    applyRowHeight();
    measureAscii();
    refitAll();
  }
}

}  // namespace quelbo::platform
