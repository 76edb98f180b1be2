#pragma once
// The base of the candlestick chart windows (StockChartWindow, IndexChartWindow), what they share:
// the code-and-name label, the daily / weekly / monthly option buttons in their frame and the chart
// picture below them; Escape closes it. The window keeps its own period, so that another window switching the shared
// calendar does not change what this one shows.

#include <QColor>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "platform/Form.h"
#include "results/ui/CandleChartDrawing.h"

class QCheckBox;

namespace quelbo {

struct SharedState;

namespace platform {
class Dialogs;
class Frame;
class Label;
class OptionButton;
class PictureBox;
}  // namespace platform

class CandleChartWindow : public platform::Form {
  Q_OBJECT

 public:
  static constexpr int kPictureTopTwips = 840;

  CandleChartWindow(const QString& caption, int widthTwips, int heightTwips, const QColor& back,
                  SharedState& state, platform::Dialogs& dialogs, QWidget* parent = nullptr);
  ~CandleChartWindow() override;

  // Click on the option of `period` (kDaily, kWeekly, kMonthly): that PeriodKind, its calendar,
  // then the resize handling.
  void PeriodClick(int16_t period);
  // Selecting an option in code runs the same handling as a click.
  void SelectPeriod(int16_t period);
  // Stretches the picture below its top and draws the chart anew; nothing while minimised.
  void ResizeHandling();
  // 1 daily, 2 weekly, 3 monthly: the period of the checked option.
  int16_t period() const { return period_; }
  // The last drawing.
  const CandleChartLayout& layout() const { return layout_; }

  platform::Label& Label1() { return *label1_; }
  // The option button "日足", "週足" or "月足" of `period`.
  platform::OptionButton& periodOption(int16_t period) { return *option1_.at(static_cast<size_t>(period - 1)); }
  platform::PictureBox& Picture1() { return *picture_; }

  // The plan of a short sale at the weekly slot `week` (date yymmdd `date`): target and stop in
  // that week's units. With a plan the check box "売買目安" shows and turns off its lines.
  struct PlanPrices {
    float target = 0, stop = 0;
    int16_t week = 0;
    int32_t date = 0;
  };
  void setPlan(std::optional<PlanPrices> plan);
  QCheckBox& planBox() { return *planBox_; }
  // The plan in the units and slots of the bars drawn last; nullopt when none was drawn.
  const std::optional<ChartPlan>& drawnPlan() const { return drawnPlan_; }

 protected:
  // Selects the weekly bars.
  void onLoad() override;
  void onResize() override { ResizeHandling(); }

  // Resize handling, before the chart: what to read from elsewhere (the list's current row).
  virtual void ReadSelection() {}
  // Shows the window's stock: sets the label and calls DrawStock.
  virtual void ShowStock() = 0;

  // Loads `code` for the window's period (its calendar too, when the shared one is another
  // period's), adjusts it for splits, puts the adjusted prices in place of the raw ones, clears the
  // picture and draws the chart with the search week `resultBar` marked (-1: none).
  void DrawStock(int16_t code, int16_t resultBar);

  SharedState& state_;
  platform::Dialogs& dialogs_;

 private:
  // False, after telling the user, when the calendar of the period cannot be read.
  bool LoadPeriodCalendar();

  int16_t period_ = 2;
  CandleChartLayout layout_;
  QString lastProblem_;
  platform::Label* label1_ = nullptr;
  platform::Frame* frame1_ = nullptr;
  std::array<platform::OptionButton*, 3> option1_{};
  platform::PictureBox* picture_ = nullptr;
  QCheckBox* planBox_ = nullptr;
  std::optional<PlanPrices> plan_;
  std::optional<ChartPlan> drawnPlan_;
};

}  // namespace quelbo
