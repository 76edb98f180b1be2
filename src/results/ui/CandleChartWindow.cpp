#include "results/ui/CandleChartWindow.h"

#include <QCheckBox>

#include "data/DatabaseLock.h"
#include "data/DataError.h"
#include "data/DataStore.h"
#include "data/SharedState.h"
#include "data/SplitAdjust.h"
#include "mainwindow/DataProblem.h"
#include "platform/AppSetup.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/PictureBox.h"
#include "platform/Units.h"

namespace quelbo {

namespace {
const QColor kButtonBlue(192, 192, 255);
}

CandleChartWindow::CandleChartWindow(const QString& caption, int widthTwips, int heightTwips, const QColor& back,
                                 SharedState& state, platform::Dialogs& dialogs, QWidget* parent)
    : Form(caption, widthTwips, heightTwips, back, parent), state_(state), dialogs_(dialogs) {
  setFont(platform::GothicFont(9.75));
  setEscapeCloses();

  label1_ = new platform::Label(QString(), this);
  label1_->setBackColor(QColor(192, 255, 192));
  label1_->setForeColor(Qt::black);
  place(label1_, 120, 120, 1000, 240);
  label1_->setAutoSize(true);

  frame1_ = new platform::Frame(QString(), this);
  frame1_->setBackColor(back);
  place(frame1_, 3960, 0, 3615, 735);
  const char* captions[3] = {"日足", "週足", "月足"};
  for (int k = 0; k < 3; ++k) {
    auto* option = new platform::OptionButton(QString::fromUtf8(captions[k]), frame1_);
    option->setBackColor(kButtonBlue);
    place(option, 120 + 1200 * k, 240, 975, 315);
    const auto period = static_cast<int16_t>(k + 1);
    connect(option, &QRadioButton::clicked, this, [this, period] { PeriodClick(period); });
    option1_[static_cast<size_t>(k)] = option;
  }

  picture_ = new platform::PictureBox(this);
  picture_->setBackColor(Qt::black);
  picture_->setForeColor(Qt::white);
  place(picture_, 0, kPictureTopTwips, widthTwips, std::max(15, heightTwips - kPictureTopTwips));
  planBox_ = new QCheckBox(QStringLiteral("売買目安"), this);
  planBox_->setChecked(true);
  planBox_->setStyleSheet(QStringLiteral("color: white"));
  // Right of the buttons a list's chart has.
  place(planBox_, 10560, 300, 1500, 315);
  planBox_->hide();
  connect(planBox_, &QCheckBox::toggled, this, [this] { ResizeHandling(); });
  // The options and a chart with room for its labels stay in sight; a kind with more buttons
  // widens this.
  setMinimumSize(platform::Px(3960 + 3615 + 120), platform::Px(kPictureTopTwips) + 120);
}

CandleChartWindow::~CandleChartWindow() = default;

void CandleChartWindow::setPlan(std::optional<PlanPrices> plan) {
  plan_ = plan;
  planBox_->setVisible(plan.has_value());
}

void CandleChartWindow::onLoad() {
  SelectPeriod(kWeekly);
  state_.Bars.PeriodKind = kWeekly;
}

void CandleChartWindow::SelectPeriod(int16_t period) {
  periodOption(period).setChecked(true);
  PeriodClick(period);
}

void CandleChartWindow::PeriodClick(int16_t period) {
  period_ = period;
  state_.Bars.PeriodKind = period_;
  if (!LoadPeriodCalendar()) {
    picture_->cls();
    return;
  }
  ResizeHandling();
}

bool CandleChartWindow::LoadPeriodCalendar() {
  try {
    LoadCalendar(state_.DataRoot, state_.Bars);
    lastProblem_.clear();
    return true;
  } catch (const DataError& e) {
    // Resizes come in bursts: report a missing calendar once.
    const QString text = DataProblemText(e);
    if (text != lastProblem_) {
      lastProblem_ = text;
      dialogs_.message(this, text, DataProblemTitle(), platform::MessageIcon::Warning);
    }
    return false;
  }
}

void CandleChartWindow::ResizeHandling() {
  if (height() <= 0 || isMinimized()) return;
  const int top = platform::Px(kPictureTopTwips);
  picture_->setGeometry(0, top, width(), std::max(1, height() - top));
  ReadSelection();
  ShowStock();
}

void CandleChartWindow::DrawStock(int16_t code, int16_t resultBar) {
  BarSet& bars = state_.Bars;
  picture_->cls();
  layout_ = CandleChartLayout{};
  // The calendar again with the bars: both from one database, even after an import.
  const DatabaseReadLock hold(state_.DataRoot);
  bars.PeriodKind = period_;
  if (!LoadPeriodCalendar()) return;
  bars.CurrentCode = code;
  // A stock without a bar file keeps no bars of the stock before it.
  bars.LastBar = 0;
  LoadBars(state_.DataRoot, bars);
  AdjustSplits(bars);
  drawnPlan_.reset();
  if (plan_ && planBox_->isChecked()) {
    // The search week's slot on this chart: the week itself, else its day (or the last trading day
    // before it) or its month. Its stored close against its adjusted close gives the units.
    const int32_t date = plan_->date;
    int16_t slot = 0;
    for (int i = 1; i <= kSlots; ++i) {
      if (bars.RawDate[i] == 0) break;
      const int32_t d = CenturyDate(static_cast<int32_t>(bars.RawDate[i]));
      const bool at = period_ == kWeekly ? i == plan_->week
                      : period_ == kMonthly ? d / 100 == date / 100
                                            : d <= date;
      if (at) slot = static_cast<int16_t>(i);
      if (period_ != kDaily && at) break;
    }
    if (slot >= 1 && bars.RawClose[slot] != 0) {
      const double factor = static_cast<double>(bars.Close[slot]) / static_cast<double>(bars.RawClose[slot]);
      drawnPlan_ = ChartPlan{static_cast<float>(plan_->target * factor), static_cast<float>(plan_->stop * factor), slot};
    }
  }
  bars.RawOpen = bars.Open;
  bars.RawHigh = bars.High;
  bars.RawLow = bars.Low;
  bars.RawClose = bars.Close;
  layout_ = DrawCandleChart(*picture_, bars, resultBar, drawnPlan_ ? &*drawnPlan_ : nullptr);
}

}  // namespace quelbo
