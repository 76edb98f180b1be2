#pragma once
// The stock chart windows frmResChart "空売り検索結果　銘柄チャート" (of frmResult) and
// frmResChart2 "高値圏銘柄選定結果　銘柄チャート" (of frmResult2), one class: the chart of the stock
// on the list's selected row, and "前銘柄" / "次銘柄" stepping through the list, moving the list's
// selected row along. Each window keeps its own selection, so that two open charts never move
// each other.

#include <QPointer>
#include <array>
#include <cstdint>
#include <string>

#include "results/ui/CandleChartWindow.h"
#include "results/ui/ResultWindow.h"

namespace quelbo {

namespace platform {
class CommandButton;
}

class StockChartWindow : public CandleChartWindow {
  Q_OBJECT

 public:
  enum class Button { Previous = 0, Next = 1 };  // "前銘柄", "次銘柄"

  // Deletes itself when closed. `list` is the result list window it reads and moves.
  StockChartWindow(ResultWindow::Variant variant, SharedState& state, platform::Dialogs& dialogs,
                    ResultWindow& list, QWidget* parent = nullptr);
  ~StockChartWindow() override;

  // Label1 and the chart of the stock on SelectedRow.
  void ShowSelectedStock();
  // Shows the stock of the list's row `row`; the steps go on from there.
  void ShowRow(int row);
  void ButtonClick(Button button);

  int SelectedRow() const { return selectedRow_; }
  int16_t SelectedCode() const { return selectedCode_; }
  const std::string& SelectedName() const { return selectedName_; }  // CP932

  platform::CommandButton& button(Button b) { return *command1_.at(static_cast<size_t>(b)); }
  ResultWindow* list() const { return list_.data(); }

 protected:
  void ReadSelection() override;
  void ShowStock() override { ShowSelectedStock(); }

 private:
  QPointer<ResultWindow> list_;
  int selectedRow_ = 0;
  int16_t selectedCode_ = 0;
  std::string selectedName_;
  std::array<platform::CommandButton*, 2> command1_{};
};

}  // namespace quelbo
