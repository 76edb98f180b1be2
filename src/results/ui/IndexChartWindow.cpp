/*
 * The index chart window: a CandleChartWindow that always shows the one index average code. On
 * load it steps off the main window, puts the index name from the data root into its title and
 * lets the base select weekly bars; each redraw labels and draws that code.
 */
#include "results/ui/IndexChartWindow.h"

#include <string>

#include "data/DataStore.h"
#include "data/SharedState.h"
#include "platform/AppSetup.h"
#include "platform/Controls.h"

namespace quelbo {

IndexChartWindow::IndexChartWindow(SharedState& state, platform::Dialogs& dialogs, QWidget* parent)
    : CandleChartWindow(QStringLiteral("日経平均　チャート"), 12180, 7080, QColor(0, 0, 128), state, dialogs, parent) {
  setObjectName(QStringLiteral("frmPelnix"));
}

void IndexChartWindow::onLoad() {
  // Shifted by kOffsetPx both ways before the base's onLoad selects and draws the weekly bars.
  move(pos() + QPoint(kOffsetPx, kOffsetPx));
  setWindowTitle(QStringLiteral("日経平均　チャート") + platform::IndexNameBeside(state_.DataRoot));
  CandleChartWindow::onLoad();
}

void IndexChartWindow::ShowStock() {
  std::string name;
  LookupStockName(state_.DataRoot, kIndexAverageCode, name);
  Label1().setCaption(QString::number(kIndexAverageCode) + platform::FromCp932(name));
  // -1: the index chart has no search week to mark.
  DrawStock(kIndexAverageCode, -1);
}

}  // namespace quelbo
