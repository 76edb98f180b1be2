/*
 * Shows a back-test candidate's candlestick chart with the week it was found at marked, plus a
 * short-sale plan. ShowCandidate records the code and week, reads that stock's weekly close at the
 * week to price the plan's target and stop, and hands the plan over. ShowStock draws with the
 * recorded code and week, so a call made before the window is visible only stores what the later
 * draw uses.
 */
#include "backtest/ui/CandidateChartWindow.h"

#include <memory>
#include <optional>
#include <string>

#include "data/DataError.h"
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

void CandidateChartWindow::ShowCandidate(int16_t code, int week, const ExitRule& rule) {
  code_ = code;
  week_ = week;
  // The sale is at the week's stored close, in that week's units.
  std::optional<PlanPrices> plan;
  // A week outside the slots gives no plan.
  if (week >= 1 && week <= kSlots) {
    auto weekly = std::make_unique<BarSet>();
    weekly->PeriodKind = kWeekly;
    weekly->CurrentCode = code;
    weekly->LastBar = 0;
    try {
      LoadCalendar(state_.DataRoot, *weekly);
      LoadBars(state_.DataRoot, *weekly);
      const double c = weekly->RawClose[week];
      // A close of 1000 with a target of 10 and a stop of 5 gives a target price of 900 and a stop
      // price of 1050; a zero close gives no plan.
      if (c > 0)
        plan = PlanPrices{static_cast<float>(c * (100 - rule.target) / 100), static_cast<float>(c * (100 + rule.stop) / 100),
                          static_cast<int16_t>(week), CenturyDate(static_cast<int32_t>(weekly->RawDate[week]))};
    } catch (const DataError&) {
      // No plan without the week's close; the chart tells of an unreadable database itself.
    }
  }
  setPlan(plan);
  // A window not yet shown draws when it is shown.
  if (isVisible()) ShowStock();
}

void CandidateChartWindow::ShowStock() {
  // Code 0 means no candidate has been set yet.
  if (code_ == 0) return;
  std::string name;
  LookupStockName(state_.DataRoot, code_, name);
  Label1().setCaption(QString::number(code_) + platform::FromCp932(name));
  DrawStock(code_, static_cast<int16_t>(week_));
}

}  // namespace quelbo
