#pragma once
// The stock chart windows frmResChart (of frmResult) and frmResChart2 (of frmResult2): the chart of
// the stock on the list's selected row, and "前銘柄" / "次銘柄" stepping through the list, moving the
// list's selected row along. Both share SelectedRow, SelectedCode and SelectedName.

#include <QPointer>
#include <array>

#include "results/ui/CandleChartForm.h"
#include "results/ui/ResultWindow.h"

namespace quelbo {

namespace platform {
class CommandButton;
}

class ResultChartWindow : public CandleChartForm {
  Q_OBJECT

 public:
  // Deletes itself when closed. `list` is the result list window it reads and moves.
  ResultChartWindow(ResultWindow::Variant variant, SharedState& state, platform::Dialogs& dialogs,
                    ResultWindow& list, QWidget* parent = nullptr);
  ~ResultChartWindow() override;

  // Label1 and the chart of the stock on SelectedRow.
  void ShowSelectedStock();
  // 0 "前銘柄", 1 "次銘柄".
  void Command1Click(int k);

  platform::CommandButton& Command1(int k) { return *command1_.at(static_cast<size_t>(k)); }
  ResultWindow* list() const { return list_.data(); }

 protected:
  void readSelection() override;
  void showStock() override { ShowSelectedStock(); }

 private:
  QPointer<ResultWindow> list_;
  std::array<platform::CommandButton*, 2> command1_{};
};

}  // namespace quelbo
