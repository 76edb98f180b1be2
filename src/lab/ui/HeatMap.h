#pragma once
// The sweep's cells as a heat map: the first varied setting across, the second down, each cell
// coloured by the objective's in-sample value (low red, high green) with the value written in it.
// Cells with fewer in-sample trades than the minimum are grey: they are never chosen. 標準 has a
// blue frame, the best in-sample cell a black one and a star. A click on a cell reports it.

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "lab/Sweep.h"

namespace quelbo {

class HeatMap : public QWidget {
  Q_OBJECT

 public:
  explicit HeatMap(QWidget* parent = nullptr);

  // Shows `result`'s cells; an empty result clears the map.
  void show(const SweepResult& result, const SweepOptions& options);
  void clear();

  int cellCount() const { return static_cast<int>(cells_.size()); }
  int columns() const { return cols_; }
  int rowCount() const { return rows_; }
  // Cell i of the sweep (its index in SweepResult::cells) on the widget; empty when there is none.
  QRect cellRect(int i) const;
  int cellAt(const QPoint& p) const;
  QString cellText(int i) const { return cells_[static_cast<size_t>(i)].text; }
  QColor cellColor(int i) const { return cells_[static_cast<size_t>(i)].colour; }
  bool greyed(int i) const { return cells_[static_cast<size_t>(i)].greyed; }
  int standardCell() const { return standard_; }
  int bestCell() const { return best_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void cellClicked(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  struct Cell {
    QString text;
    QColor colour;
    bool greyed = false;
  };
  QRect area() const;

  std::vector<Cell> cells_;
  int cols_ = 0, rows_ = 0;
  QStringList colValues_, rowValues_;
  QString colName_, rowName_, title_;
  int standard_ = -1, best_ = -1;
};

// An objective's value as a cell shows it: percent with two decimals, win rate in percent with
// one, profit factor with two; "∞" without a loss, "—" with nothing to take it over.
QString ObjectiveText(Objective objective, double value);
QString ObjectiveCaption(Objective objective);

}  // namespace quelbo
