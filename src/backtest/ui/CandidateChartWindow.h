#pragma once
// "検証：…　銘柄チャート": the candlestick chart of a back-test candidate, drawn as a result list's
// chart is, with the week it was found at marked.

#include <cstdint>

#include "backtest/TradeOutcome.h"
#include "results/ui/CandleChartWindow.h"
#include "data/ScreeningKind.h"

namespace quelbo {

class CandidateChartWindow : public CandleChartWindow {
  Q_OBJECT

 public:
  // Deletes itself when closed.
  CandidateChartWindow(ScreeningKind kind, SharedState& state, platform::Dialogs& dialogs, QWidget* parent = nullptr);

  // Shows `code` with the weekly slot `week` marked and the plan of a short sale at its close:
  // the target and stop of `rule`.
  void ShowCandidate(int16_t code, int week, const ExitRule& rule = {});
  int16_t code() const { return code_; }
  int week() const { return week_; }

 protected:
  void ShowStock() override;

 private:
  int16_t code_ = 0;
  int week_ = -1;
};

}  // namespace quelbo
