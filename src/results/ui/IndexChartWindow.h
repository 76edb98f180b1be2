#pragma once
// frmPelnix "日経平均　チャート", the window of the index chart program Pelnix.exe: the index
// average (code 1004) as candlesticks in daily, weekly or monthly bars, drawn like the stock charts
// of the result lists.

#include "results/ui/CandleChartWindow.h"

namespace quelbo {

class IndexChartWindow : public CandleChartWindow {
  Q_OBJECT

 public:
  // Down and right of the centre, where the main window stands, so that both stay in sight.
  static constexpr int kOffsetPx = 48;

  IndexChartWindow(SharedState& state, platform::Dialogs& dialogs, QWidget* parent = nullptr);

 protected:
  void onLoad() override;
  void ShowStock() override;
};

}  // namespace quelbo
