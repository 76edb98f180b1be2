/*
 * Draws a sweep's in-sample objective as a grid of coloured cells, with one column per value of
 * the first varied setting and one row per value of the second, and emits the index of a pressed
 * cell. show copies what it needs from a SweepResult into Cell entries, fixes the colour scale and
 * finds the cell that matches the standard. paintEvent and cellAt then work only from those
 * members and cellRect. Cell indexes follow RunSweep's cell order, so an emitted index names the
 * same entry in the result's cells.
 */
#include "lab/ui/HeatMap.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "backtest/BacktestCsv.h"
#include "lab/ui/ProfilePanel.h"
#include "platform/AppSetup.h"

namespace quelbo {

namespace {

constexpr int kLabelWidth = 70, kLabelHeight = 36, kCellWidth = 58, kCellHeight = 26;
const QColor kGrey(200, 200, 200);
const QColor kNoValue(255, 255, 255);

// Red through yellow to green as `t` goes from 0 to 1.
QColor Ramp(double t) {
  // Two linear halves: t 0 gives (230, 90, 90), 0.5 gives (230, 230, 90) and 1 gives (90, 230,
  // 90).
  t = std::clamp(t, 0.0, 1.0);
  if (t < 0.5) return QColor(230, static_cast<int>(90 + 2 * t * 140), 90);
  return QColor(static_cast<int>(230 - (2 * t - 1) * 140), 230, 90);
}

// Whether `value` of `setting` is what 標準 compares for `kind`.
bool IsStandardValue(const std::string& setting, const std::string& value, ScreeningKind kind) {
  const Profile standard;
  // Settings other than the gauge match by the default's text, for example months "4".
  if (setting != "gauge") return ProfileValueText(standard, setting) == value;
  // An unset gauge means each kind's own, so a gauge value is the standard's when it equals
  // KindGauge for the kind shown.
  Profile p;
  SetProfileValue(p, setting, value);
  return p.gauge && *p.gauge == KindGauge(kind);
}

}  // namespace

QString ObjectiveText(Objective objective, double value) {
  // Win rate is held as a fraction and shown as a percent with one decimal; the others are shown
  // with two decimals.
  return objective == Objective::WinRate ? StatFigure(value * 100, 1) : StatFigure(value, 2);
}

QString ObjectiveCaption(Objective objective) {
  switch (objective) {
    case Objective::Expectancy: return QStringLiteral("期待値（%）");
    case Objective::WinRate: return QStringLiteral("決着勝率（%）");
    case Objective::ProfitFactor: return QStringLiteral("PF");
  }
  return QString();
}

HeatMap::HeatMap(QWidget* parent) : QWidget(parent) {
  setFont(platform::GothicFont(9));
  // Only presses are handled, so no move events are asked for.
  setMouseTracking(false);
  setToolTip(QStringLiteral("セルをクリックすると、その設定を左の欄に読み込みます。"));
}

void HeatMap::clear() {
  cells_.clear();
  cols_ = rows_ = 0;
  standard_ = best_ = -1;
  colValues_.clear();
  rowValues_.clear();
  // updateGeometry makes the layout ask again for the size hints, which depend on the cell counts.
  updateGeometry();
  update();
}

void HeatMap::show(const SweepResult& r, const SweepOptions& o) {
  clear();
  if (r.cells.empty() || o.vary.empty()) return;
  cols_ = static_cast<int>(o.vary[0].values.size());
  // With one axis there is a single row and no row labels.
  rows_ = o.vary.size() > 1 ? static_cast<int>(o.vary[1].values.size()) : 1;
  colName_ = SettingCaption(o.vary[0].name);
  rowName_ = o.vary.size() > 1 ? SettingCaption(o.vary[1].name) : QString();
  for (const std::string& v : o.vary[0].values) colValues_ << QString::fromStdString(v);
  if (o.vary.size() > 1)
    for (const std::string& v : o.vary[1].values) rowValues_ << QString::fromStdString(v);
  title_ = ObjectiveCaption(o.objective);

  // The colour scale spans only cells with enough trades and a finite value, so an outlier in a
  // greyed cell does not stretch it.
  double lo = INFINITY, hi = -INFINITY;
  for (const SweepCell& c : r.cells) {
    const double v = ObjectiveValue(o.objective, c.inSample);
    if (c.enoughTrades && std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
  }
  for (size_t i = 0; i < r.cells.size(); ++i) {
    const SweepCell& c = r.cells[i];
    const double v = ObjectiveValue(o.objective, c.inSample);
    Cell cell;
    cell.text = ObjectiveText(o.objective, v);
    cell.greyed = !c.enoughTrades;
    // Greyed cells come first; a +inf value takes the top colour and NaN or -inf is white. Any
    // other value is placed on the scale, so 1.0 within 0.5..2.0 gives t 0.33, and when all values
    // are equal t is 1.
    if (cell.greyed) cell.colour = kGrey;
    else if (std::isinf(v) && v > 0) cell.colour = Ramp(1);
    else if (!std::isfinite(v)) cell.colour = kNoValue;
    else cell.colour = Ramp(hi > lo ? (v - lo) / (hi - lo) : 1);
    cells_.push_back(cell);
    bool standard = true;
    for (size_t k = 0; k < o.vary.size(); ++k) standard = standard && IsStandardValue(o.vary[k].name, c.values[k], o.kind);
    // The other settings must be 標準's too.
    Profile rest = c.profile;
    Profile plain;
    // Putting the default's text back for each varied setting leaves only the fixed settings to
    // compare; the name is set to the default's too, so only settings decide.
    for (const SweepAxis& a : o.vary) SetProfileValue(rest, a.name, ProfileValueText(plain, a.name));
    rest.name = plain.name;
    // When several cells qualify, the last one is kept.
    if (standard && rest == plain) standard_ = static_cast<int>(i);
  }
  best_ = r.best;
  updateGeometry();
  update();
}

QSize HeatMap::sizeHint() const {
  // Asks for room for at least 5 × 5 cells at the base cell size.
  return QSize(kLabelWidth + std::max(cols_, 5) * kCellWidth + 8, kLabelHeight + std::max(rows_, 5) * kCellHeight + 8);
}

// Room for each cell's number up to 15 × 15 cells; a larger map shrinks its cells.
QSize HeatMap::minimumSizeHint() const {
  const QFontMetrics fm(font());
  // The cell width fits a starred, signed two-decimal figure. The counts are held between 3 and
  // 15, and 24 pixels are kept for the legend.
  const int cellWidth = fm.horizontalAdvance(QStringLiteral("★-88.88")) + 6, cellHeight = fm.height() + 4;
  return QSize(kLabelWidth + std::min(std::max(cols_, 3), 15) * cellWidth + 8,
               kLabelHeight + std::min(std::max(rows_, 3), 15) * cellHeight + 24);
}

QRect HeatMap::area() const {
  // The grid's box lies right of the row labels and below the title and column labels, with 24
  // pixels kept at the bottom for the legend.
  return QRect(kLabelWidth, kLabelHeight, std::max(0, width() - kLabelWidth - 4), std::max(0, height() - kLabelHeight - 24));
}

QRect HeatMap::cellRect(int i) const {
  if (i < 0 || i >= cellCount() || cols_ == 0) return QRect();
  // Cells run across the second setting's values within each value of the first.
  const int col = i / rows_, row = i % rows_;
  const QRect a = area();
  // Each cell is capped at 90 × 40, so a few cells do not fill a wide widget. For 3 columns by 2
  // rows, cell 3 falls at column 1, row 1.
  const int w = std::min(a.width() / cols_, 90), h = std::min(a.height() / rows_, 40);
  return QRect(a.left() + col * w, a.top() + row * h, w, h);
}

int HeatMap::cellAt(const QPoint& p) const {
  // A plain scan; cells do not overlap, so the first hit is the only one.
  for (int i = 0; i < cellCount(); ++i)
    if (cellRect(i).contains(p)) return i;
  return -1;
}

void HeatMap::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (cells_.empty()) {
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("「実行」で最適化の結果をここに表示します。"));
    return;
  }
  const QFontMetrics fm(font());
  painter.setPen(Qt::black);
  painter.drawText(QRect(0, 0, width(), fm.height()), Qt::AlignLeft,
                   title_ + QStringLiteral("（選択期間）　横：") + colName_ +
                       (rowName_.isEmpty() ? QString() : QStringLiteral("　縦：") + rowName_));
  for (int c = 0; c < cols_; ++c) {
    // Column c's label sits above its first cell, whose index is c × rows.
    const QRect r = cellRect(c * rows_);
    painter.drawText(QRect(r.left(), kLabelHeight - fm.height() - 2, r.width(), fm.height()), Qt::AlignCenter, colValues_[c]);
  }
  for (int row = 0; row < rows_; ++row) {
    // Cell `row` lies in the first column, so its top and height place that row's label.
    const QRect r = cellRect(row);
    painter.drawText(QRect(0, r.top(), kLabelWidth - 4, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                     row < rowValues_.size() ? rowValues_[row] : QString());
  }
  for (int i = 0; i < cellCount(); ++i) {
    const QRect r = cellRect(i);
    const Cell& cell = cells_[static_cast<size_t>(i)];
    painter.fillRect(r, cell.colour);
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    painter.setPen(cell.greyed ? QColor(120, 120, 120) : Qt::black);
    painter.drawText(r, Qt::AlignCenter, (i == best_ ? QStringLiteral("★") : QString()) + cell.text);
  }
  auto frame = [&](int i, const QColor& colour, int width) {
    if (i < 0) return;
    painter.setPen(QPen(colour, width));
    painter.setBrush(Qt::NoBrush);
    // The frame is inset by half the pen width plus one so it stays inside its cell. The best
    // frame is drawn after the standard one, so it shows on top when both fall on the same cell.
    painter.drawRect(cellRect(i).adjusted(width / 2 + 1, width / 2 + 1, -width / 2 - 1, -width / 2 - 1));
  };
  frame(standard_, QColor(0, 0, 255), 3);
  frame(best_, Qt::black, 2);
  // The legend under the cells.
  const int bottom = cellRect(cellCount() - 1).bottom() + 4;
  // The last cell is in the bottom row, so its bottom is the grid's bottom.
  painter.setPen(Qt::black);
  painter.drawText(QRect(kLabelWidth, bottom, width() - kLabelWidth, fm.height() + 2), Qt::AlignLeft,
                   QStringLiteral("★黒枠：選択期間の最良　青枠：標準　灰色：取引が最低数未満"));
}

void HeatMap::mousePressEvent(QMouseEvent* event) {
  const int i = cellAt(event->position().toPoint());
  // A press outside every cell emits nothing.
  if (i >= 0) emit cellClicked(i);
}

}  // namespace quelbo
