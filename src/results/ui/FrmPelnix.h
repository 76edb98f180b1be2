#pragma once
// The index chart program's window: the index average (code 1004) as candlesticks in daily, weekly
// or monthly bars, drawn like the stock charts of the result lists.

#include "results/ui/CandleChartForm.h"

namespace quelbo {

class FrmPelnix : public CandleChartForm {
  Q_OBJECT

 public:
  static constexpr int16_t kIndexAverage = 1004;

  FrmPelnix(SharedState& state, platform::Dialogs& dialogs, QWidget* parent = nullptr);

 protected:
  void showStock() override;
};

}  // namespace quelbo
