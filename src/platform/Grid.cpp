#include "platform/Grid.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>

namespace quelbo::platform {

namespace {
constexpr int kCellMargin = 4;  // pixels between a cell's text and its side lines

void DrawCell(QPainter* p, const QRect& r, const QString& text, const QFont& font, const QColor& back,
              const QColor& fore, const QColor& lines) {
  p->fillRect(r, back);
  p->save();
  p->setClipRect(r.adjusted(0, 0, -1, -1));
  p->setFont(font);
  p->setPen(fore);
  const QRect textRect = r.adjusted(kCellMargin, 0, -kCellMargin - 1, -1);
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
  explicit GridModel(Grid* grid) : QAbstractTableModel(grid), cells_(4) {}

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_ - 1; }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : cols_; }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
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
    if (cell == text) return;
    cell = text;
    const int row = index / cols_, col = index % cols_;
    if (row == 0) {
      emit headerDataChanged(Qt::Horizontal, col, col);
    } else {
      const QModelIndex i = createIndex(row - 1, col);
      emit dataChanged(i, i, {Qt::DisplayRole});
    }
  }

  void reshape(int rows, int cols) {
    rows = std::max(rows, 1);
    cols = std::max(cols, 1);
    if (rows == rows_ && cols == cols_) return;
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
    const bool selected = !fixed && (option.state & QStyle::State_Selected);
    const QColor back = fixed ? grid_->backColorFixed_ : selected ? grid_->backColorSel_ : grid_->backColor_;
    const QColor fore = fixed ? grid_->foreColorFixed_ : selected ? grid_->foreColorSel_ : grid_->foreColor_;
    const QColor lines = fixed ? grid_->gridColorFixed_ : grid_->gridColor_;
    DrawCell(p, option.rect, index.data(Qt::DisplayRole).toString(), option.font, back, fore, lines);
  }

 private:
  Grid* grid_;
};

// Row 0: flat cells in the fixed colours, as tall as a row.
class GridHeader : public QHeaderView {
 public:
  explicit GridHeader(Grid* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid) {
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Fixed);
    setMinimumSectionSize(1);
  }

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

Grid::Grid(QWidget* parent) : QTableView(parent) {
  model_ = new GridModel(this);
  setModel(model_);
  setItemDelegate(new GridDelegate(this));
  setHorizontalHeader(new GridHeader(this));
  verticalHeader()->hide();
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setDefaultSectionSize(64);
  setShowGrid(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setWordWrap(false);
  setTextElideMode(Qt::ElideNone);
  setCornerButtonEnabled(false);
  setTabKeyNavigation(false);
  applyRowHeight();
  applyBkg();
  selectCurrentRow();
}

Grid::~Grid() = default;

Qt::Alignment Grid::generalAlignment(const QString& text) {
  bool ok = false;
  QLocale::c().toDouble(text.trimmed(), &ok);
  return ok ? Qt::AlignRight : Qt::AlignLeft;
}

void Grid::setFormatString(const QString& format) {
  const QStringList fields = format.split(QLatin1Char('|'));
  setCols(static_cast<int>(fields.size()));
  const QFontMetrics fm(font());
  for (int c = 0; c < fields.size(); ++c) {
    setTextArray(c, fields[c]);
    setColWidth(c, fm.horizontalAdvance(fields[c]) + 2 * kCellMargin + 1);
  }
}

int Grid::rows() const { return model_->rows(); }
int Grid::cols() const { return model_->cols(); }

int Grid::clampedRow(int row) const {
  if (rows() <= fixedRows()) return 0;
  return std::clamp(row, fixedRows(), rows() - 1);
}

void Grid::setRows(int rows) {
  const int keep = row_;
  model_->reshape(rows, cols());
  row_ = clampedRow(keep == 0 ? fixedRows() : keep);
  selectCurrentRow();
}

void Grid::setCols(int cols) {
  model_->reshape(rows(), cols);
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
  const int col = std::clamp(currentIndex().isValid() ? currentIndex().column() : fixedCols(), 0, cols() - 1);
  setCurrentIndex(model_->index(row_ - 1, col));
}

QString Grid::textArray(int index) const {
  if (index < 0 || index >= rows() * cols()) return {};
  return model_->text(index);
}

void Grid::setTextArray(int index, const QString& text) {
  if (index < 0 || index >= rows() * cols()) return;
  model_->setText(index, text);
}

int Grid::colWidth(int col) const { return horizontalHeader()->sectionSize(col); }
void Grid::setColWidth(int col, int width) { horizontalHeader()->resizeSection(col, width); }

void Grid::setBackColor(const QColor& c) { backColor_ = c; viewport()->update(); }
void Grid::setForeColor(const QColor& c) { foreColor_ = c; viewport()->update(); }
void Grid::setBackColorFixed(const QColor& c) {
  backColorFixed_ = c;
  viewport()->update();
  horizontalHeader()->viewport()->update();
}
void Grid::setForeColorFixed(const QColor& c) {
  foreColorFixed_ = c;
  viewport()->update();
  horizontalHeader()->viewport()->update();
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
  viewport()->update();
  horizontalHeader()->viewport()->update();
}

void Grid::applyBkg() {
  for (QWidget* w : {viewport(), horizontalHeader()->viewport()}) {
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
  rowHeight_ = QFontMetrics(font()).height() + 4;
  verticalHeader()->setDefaultSectionSize(rowHeight_);
  horizontalHeader()->setFixedHeight(rowHeight_);
}

QRect Grid::cellRect(int row, int col) const {
  if (row < 0 || row >= rows() || col < 0 || col >= cols()) return {};
  const QHeaderView* h = horizontalHeader();
  const int x = h->sectionViewportPosition(col);
  const int w = h->sectionSize(col);
  if (row == 0) return QRect(h->mapTo(this, QPoint(x, 0)), QSize(w, h->height()));
  const QRect r = visualRect(model_->index(row - 1, col));
  if (!r.isValid() || !viewport()->rect().intersects(r)) return {};
  return QRect(viewport()->mapTo(this, r.topLeft()), r.size());
}

void Grid::refresh() {
  horizontalHeader()->viewport()->repaint();
  viewport()->repaint();
}

void Grid::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  emit rowDoubleClicked();
}

bool Grid::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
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
  if (row == row_) return;
  row_ = row;
  emit rowChanged(row_);
}

void Grid::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange) applyRowHeight();
}

}  // namespace quelbo::platform
