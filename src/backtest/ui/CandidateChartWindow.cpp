#include "backtest/ui/CandidateChartWindow.h"

#include <string>

#include "data/DataStore.h"
#include "data/SharedState.h"
#include "platform/AppSetup.h"
#include "platform/Controls.h"

namespace quelbo {

CandidateChartWindow::CandidateChartWindow(ScreeningKind kind, SharedState& state, platform::Dialogs& dialogs,
                                           QWidget* parent)
    : CandleChartWindow(QStringLiteral("検証：") + QString::fromUtf8(ScreeningCaption(kind)) + QStringLiteral("　銘柄チャート"),
                        12180, 7080, QColor(0, 96, 96), state, dialogs, parent) {
  setObjectName(QStringLiteral("frmBacktestChart"));
  setAttribute(Qt::WA_DeleteOnClose);
}

void CandidateChartWindow::ShowCandidate(int16_t code, int week) {
  code_ = code;
  week_ = week;
  if (isVisible()) ShowStock();
}

void CandidateChartWindow::ShowStock() {
  if (code_ == 0) return;
  std::string name;
  LookupStockName(state_.DataRoot, code_, name);
  Label1().setCaption(QString::number(code_) + platform::FromCp932(name));
  DrawStock(code_, static_cast<int16_t>(week_));
}

}  // namespace quelbo
