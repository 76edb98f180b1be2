/*
 * Chart window of one result list. It shows the stock on a list row, and its two buttons step row
 * by row, moving the list's grid row along. The list is held by a QPointer, so every step and
 * display does nothing once the list is gone. selectedRow_ is this window's own position: the
 * ReadSelection override copies it from the grid, and ShowRow sets it directly. For each stock it
 * sets the label, sets a plan derived from the row's close, and draws the chart.
 */
#include "results/ui/StockChartWindow.h"

#include <cmath>
#include <optional>

#include "data/FormatMask.h"
#include "data/NumberText.h"
#include "data/SharedState.h"
#include "platform/AppSetup.h"
#include "platform/Controls.h"
#include "platform/Grid.h"
#include "platform/Units.h"

namespace quelbo {

namespace {

struct Design {
  const char* caption;
  QColor back;
  int width, height;
};

const Design& DesignOf(ResultWindow::Variant v) {
  static const Design chart{"空売り検索結果　銘柄チャート", QColor(0, 128, 128), 12180, 7080};
  static const Design chart2{"高値圏銘柄選定結果　銘柄チャート", QColor(0, 128, 0), 12210, 7095};
  return v == ResultWindow::Variant::ShortSearch ? chart : chart2;
}

// A code cell as a 16-bit whole number; 0 when it holds none.
int16_t CodeOf(const std::string& cell) {
  // Text that is no number gives 0, and so does a rounded value outside the int16_t range. For
  // example "1301.4" gives 1301, and "40000" gives 0.
  const auto v = ParseNumberText(cell);
  if (!v) return 0;
  const double whole = std::nearbyint(*v);
  if (whole < -32768 || whole > 32767) return 0;
  return static_cast<int16_t>(whole);
}

}  // namespace

StockChartWindow::StockChartWindow(ResultWindow::Variant variant, SharedState& state, platform::Dialogs& dialogs,
                                     ResultWindow& list, QWidget* parent)
    : CandleChartWindow(QString::fromUtf8(DesignOf(variant).caption), DesignOf(variant).width,
                      DesignOf(variant).height, DesignOf(variant).back, state, dialogs, parent),
      list_(&list) {
  setObjectName(variant == ResultWindow::Variant::ShortSearch ? QStringLiteral("frmResChart")
                                                            : QStringLiteral("frmResChart2"));
  setAttribute(Qt::WA_DeleteOnClose);
  const char* captions[2] = {"前銘柄", "次銘柄"};
  for (int k = 0; k < 2; ++k) {
    auto* b = new platform::CommandButton(QString::fromUtf8(captions[k]), this);
    b->setBackColor(QColor(192, 192, 255));
    // The buttons sit at x 7800 and 9120, each 1215 wide.
    place(b, 7800 + 1320 * k, 240, 1215, 375);
    connect(b, &QPushButton::clicked, this, [this, k] { ButtonClick(static_cast<Button>(k)); });
    command1_[static_cast<size_t>(k)] = b;
  }
  // The right edge of the second button is 9120 + 1215 = 10335; adding a 120 margin gives 10455,
  // which is converted to pixels.
  setMinimumWidth(platform::Px(7800 + 1320 + 1215 + 120));
}

StockChartWindow::~StockChartWindow() = default;

void StockChartWindow::ReadSelection() {
  if (list_) selectedRow_ = list_->MSFlexGrid1().row();
}

void StockChartWindow::ShowSelectedStock() {
  if (!list_) return;
  const int row = selectedRow_;
  // A row outside the grid leaves the label, the plan and the chart as they were.
  if (row < 0 || row >= list_->MSFlexGrid1().rows()) return;
  selectedCode_ = CodeOf(list_->CellCp932(row, ResultList::kCode));
  selectedName_ = list_->CellCp932(row, ResultList::kName);
  Label1().setCaption(QString::number(selectedCode_) + platform::FromCp932(selectedName_));
  // The list's own advice: sold at the search week's close, bought back 10 % lower, or 10 % higher.
  const std::optional<float> close = ParseNumberTextF(list_->CellCp932(row, ResultList::kClose));
  const int16_t week = list_->resultBar();
  // The plan needs a positive close and a week within slots 1..kSlots. For example a close of 1000
  // gives 900 and 1100.
  if (close && *close > 0 && week >= 1 && week <= kSlots) {
    const double c = *close;
    setPlan(PlanPrices{static_cast<float>(c * 90 / 100), static_cast<float>(c * 110 / 100), week,
                       list_->resultDate()});
  } else {
    setPlan(std::nullopt);
  }
  DrawStock(selectedCode_, week);
}

void StockChartWindow::ShowRow(int row) {
  selectedRow_ = row;
  ShowSelectedStock();
}

void StockChartWindow::ButtonClick(Button button) {
  if (!list_) return;
  platform::Grid& grid = list_->MSFlexGrid1();
  if (button == Button::Next) {
    // Next stops at the last row. Previous stops at row fixedRows(), the first row below the fixed
    // ones.
    if (selectedRow_ >= grid.rows() - 1) return;
    ++selectedRow_;
  } else {
    if (selectedRow_ <= grid.fixedRows()) return;
    --selectedRow_;
  }
  // The list's grid row moves too, so the list follows this window's steps.
  grid.setRow(selectedRow_);
  ShowSelectedStock();
}

}  // namespace quelbo
