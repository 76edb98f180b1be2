/*
 * Builds the main window and draws the index average's weekly chart. The constructor lays out the
 * buttons from a table, plus the arrows, the labels, the picture and the cursor line. Each resize
 * runs DrawMarketChart: it sizes the picture, loads the series into the shared state through
 * LoadMarketSeries, and paints them with DrawMarketSeries. The cursor's place is
 * state_.CursorOffset, a slot less kFirstChartSlot; mouse drags and arrow keys both go through
 * MoveCursor, which clamps it. Buttons go through ButtonClick, which checks the market data and
 * the cursor's week before running the outside actions, and always gives the focus back to the
 * chart.
 */
#include "mainwindow/MainWindow.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/DataError.h"
#include "data/DataStore.h"
#include "data/FormatMask.h"
#include "data/SharedState.h"
#include "indicators/MarketState.h"
#include "mainwindow/DataProblem.h"
#include "mainwindow/DateAxis.h"
#include "platform/AppSetup.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/PictureBox.h"
#include "platform/ProcessStart.h"
#include "platform/Units.h"
#include "data/ScreeningKind.h"

namespace quelbo {

using platform::PaletteColor;

namespace {

// The largest cursor offset; MoveCursor falls back on it before any load, and LastCursorSlot caps
// at it.
constexpr int kLastChartX = 250;      // slot 300
// Upper scale: gauge values 0 to 100 with 10 units spare above and below for the labels; the lower
// scale is for the band line.
constexpr double kUpperTop = 110, kUpperBottom = -10;
constexpr double kLowerTop = 15, kLowerBottom = -10;
constexpr int kLightCyan = 11, kLightRed = 12, kYellow = 14, kBrightWhite = 15;

const QColor kNavy(0, 0, 128);
const QColor kPaleBlue(192, 192, 255);
const QColor kPaleCyan(192, 255, 255);
const QColor kGreen(0, 192, 0);
const QColor kLightGrey(224, 224, 224);

// Left and width are in the same twips as every place() call here, such as kPictureTopTwips.
struct ButtonDesign {
  MainWindow::Button button;
  const char* caption;
  int left, width;
  QColor color;
};

const ButtonDesign kButtons[] = {
    {MainWindow::Button::Search1, "空売り検索①開始", 120, 1335, kPaleBlue},
    {MainWindow::Button::Search1Results, "結果", 1680, 735, kPaleBlue},
    {MainWindow::Button::Search2, "空売り検索②開始", 2640, 1335, kPaleCyan},
    {MainWindow::Button::Search2Results, "結果", 4200, 735, kPaleCyan},
    {MainWindow::Button::HighZone, "高値圏銘柄選定", 5160, 1095, kGreen},
    {MainWindow::Button::HighZoneResults, "結果", 6480, 735, kGreen},
    {MainWindow::Button::IndexChart, "日経平均", 7440, 615, kLightGrey},
};

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

MainWindow::MainWindow(SharedState& state, platform::Dialogs& dialogs, QWidget* parent)
    : Form(QStringLiteral("Quelbo（週足編）"), 12225, 7140, kNavy, parent), state_(state), dialogs_(dialogs) {
  setFont(platform::GothicFont(9.75));

  // Each button is stored by its enum value, not its table position, so button(Button) finds it
  // whatever the table's order.
  for (const ButtonDesign& b : kButtons) {
    auto* button = new platform::CommandButton(QString::fromUtf8(b.caption), this);
    button->setBackColor(b.color);
    place(button, b.left, 120, b.width, 495);
    const Button which = b.button;
    connect(button, &QPushButton::clicked, this, [this, which] { ButtonClick(which); });
    command1_[static_cast<size_t>(which)] = button;
  }
  this->button(Button::IndexChart).setToolTip(QStringLiteral("日経平均のチャートを表示します。"));

  // label2_ is filled in this order, so index 1 is the rightmost arrow (6240) and index 2 the
  // middle one (3960).
  const int arrowLeft[3] = {1440, 6240, 3960};
  for (int i = 0; i < 3; ++i) {
    auto* arrow = new platform::Label(QStringLiteral("→"), this);
    arrow->setFont(platform::GothicFont(12, true));
    arrow->setForeColor(QColor(255, 255, 0));
    arrow->setBackColor(kNavy);
    place(arrow, arrowLeft[i], 240, 270, 240);
    // The arrow reaches a pixel into both buttons: beneath them, so their borders stay whole.
    arrow->lower();
    label2_[static_cast<size_t>(i)] = arrow;
  }

  label1_ = new platform::Label(QStringLiteral("0000/00/00 000.00 000.00"), this);
  label1_->setFont(platform::GothicFont(12));
  label1_->setBackColor(Qt::white);
  label1_->setForeColor(Qt::black);
  place(label1_, 8160, 120, 2880, 240);
  label1_->setAutoSize(true);

  label3_ = new platform::Label(QString(), this);
  label3_->setFont(platform::GothicFont(9.75));
  label3_->setBackColor(QColor(255, 255, 192));
  label3_->setForeColor(Qt::black);
  place(label3_, 8160, 420, 2880, 240);
  label3_->setAutoSize(true);

  picture_ = new platform::PictureBox(this);
  picture_->setBackColor(Qt::black);
  picture_->setForeColor(kLightGrey);
  place(picture_, 120, kPictureTopTwips, 10575, 4215);
  // The y coordinate is dropped: only the x position picks a week.
  picture_->onMouseMove = [this](Qt::MouseButtons buttons, double x, double) { PictureMouseMove(buttons, x); };
  picture_->onKeyDown = [this](int key) { PictureKeyDown(key); };
  line1_ = std::make_unique<platform::LineControl>(*picture_, PaletteColor(kYellow));
  chartMenu_ = new QMenu(this);
  picture_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(picture_, &QWidget::customContextMenuRequested, this, &MainWindow::OpenChartMenu);
  // The Menu key arrives as a context menu request; Shift+F10 is its other name on a PC keyboard.
  auto* shiftF10 = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), picture_);
  shiftF10->setContext(Qt::WidgetShortcut);
  connect(shiftF10, &QShortcut::activated, this, [this] {
    // At the cursor, a third down the chart, where the hands are.
    const double x = (line1_->x1() + 0.5) * picture_->width() / 300.0;
    OpenChartMenu(QPoint(static_cast<int>(x), picture_->height() / 3));
  });
  picture_->setFocus();
  // Every button and both labels (the run's line at its longest) stay in sight, above a chart
  // that still shows its shape.
  const int widestRun = QFontMetrics(label3_->font())
                            .horizontalAdvance(QStringLiteral("高値圏銘柄選定：0000/00/00　合格 9999 銘柄"));
  // Width is the larger of the button row's span and the end of Label3 with its longest text;
  // height is only the picture's top plus 120.
  setMinimumSize(std::max(platform::Px(11040 + 120), label3_->x() + widestRun + 8),
                 platform::Px(kPictureTopTwips) + 120);
}

void MainWindow::OpenChartMenu(const QPoint& at) {
  // mapToGlobal turns the picture's point into the screen point that popup takes.
  if (!chartMenu_->isEmpty()) chartMenu_->popup(picture_->mapToGlobal(at));
}

void MainWindow::ShowScreeningOutcome(ScreeningKind kind, int32_t runDate, std::optional<int> passed) {
  QString text = QString::fromUtf8(ScreeningCaption(kind)) + QStringLiteral("：");
  // An empty count means the run stopped; a count of 0 gets its own wording.
  if (!passed) {
    text += QStringLiteral("検索出来ませんでした");
  } else {
    text += Text(FormatMask(runDate, "0000/00/00")) + QStringLiteral("　");
    text += *passed > 0 ? QStringLiteral("合格 %1 銘柄").arg(*passed) : QStringLiteral("合格銘柄なし");
  }
  label3_->setCaption(text);
}

// An unset action counts as "unchanged": the chart is not redrawn, but the focus still returns to
// it.
void MainWindow::ImportPrices() { Redraw(actions_.importPrices && actions_.importPrices()); }

void MainWindow::FetchPrices() { Redraw(actions_.fetchPrices && actions_.fetchPrices()); }

void MainWindow::Redraw(bool changed) {
  if (changed) {
    // Clearing lastProblem_ lets a problem that was shown before the import be shown again.
    lastProblem_.clear();
    DrawMarketChart();
  }
  picture_->setFocus();
}

MainWindow::~MainWindow() = default;

void MainWindow::addChartMenuEntry(const QString& text, std::function<void()> action) {
  QAction* entry = chartMenu_->addAction(text);
  connect(entry, &QAction::triggered, this, [action = std::move(action)] { action(); });
}

void MainWindow::onResize() { DrawMarketChart(); }

void MainWindow::DrawMarketChart() {
  // A minimized window or zero height draws and loads nothing.
  if (height() <= 0 || isMinimized()) return;
  // The picture takes the whole width and the height below its top, at least one pixel.
  const int top = platform::Px(kPictureTopTwips);
  picture_->setGeometry(0, top, width(), std::max(1, height() - top));
  picture_->cls();
  // On a failed load the picture stays cleared.
  if (!LoadMarketSeries()) return;
  DrawMarketSeries();
}

bool MainWindow::LoadMarketSeries() {
  try {
    // The series the drawing reads from state_ (bars, MarketOsc, MarketBandAvg) are filled by this
    // call.
    LoadMarketState(state_);
  } catch (const DataError& e) {
    marketLoaded_ = false;
    // Kept so that CheckMarketData can name the failing file later without loading again.
    marketProblem_ = e;
    // Shown once per problem: every resize comes back here.
    const QString text = DataProblemText(e);
    if (text != lastProblem_) {
      lastProblem_ = text;
      dialogs_.message(this, text, DataProblemTitle(), platform::MessageIcon::Warning);
    }
    return false;
  }
  marketLoaded_ = true;
  marketProblem_.reset();
  lastProblem_.clear();
  // Another chart than the last drawing's is a new database: its last week is where to look.
  // Compared where it is drawn: the gauge's first slots depend on what was computed before.
  const int lastBar = SlotOf(state_.Bars.LastBar);
  // Compared bit for bit from kFirstChartSlot up to the last bar (capped at kSlots); slots before
  // the chart play no part.
  const auto sameDrawn = [lastBar](const Series& a, const Series& b) {
    for (int g = kFirstChartSlot; g <= std::min(lastBar, kSlots); ++g)
      if (std::memcmp(&a[g], &b[g], sizeof a[g]) != 0) return false;
    return true;
  };
  // Any difference sends the cursor to the last week at the end of this drawing.
  if (lastBar != lastBar_ || weekDates_ != state_.Bars.BarDate || !sameDrawn(drawnOsc_, state_.MarketOsc) ||
      !sameDrawn(drawnBand_, state_.MarketBandAvg))
    cursorPlaced_ = false;
  weekDates_ = state_.Bars.BarDate;
  lastBar_ = lastBar;
  drawnOsc_ = state_.MarketOsc;
  drawnBand_ = state_.MarketBandAvg;
  return true;
}

bool MainWindow::CheckMarketData() {
  // The file may have come since the last drawing.
  if (!marketLoaded_) DrawMarketChart();
  // Reached when the drawing was skipped (minimized) without a recorded problem; a problem already
  // recorded is not retried here.
  if (!marketLoaded_ && !marketProblem_) LoadMarketSeries();
  if (marketLoaded_) return true;
  // marketProblem_ is always set here: either an earlier load failed, or the load just above set
  // it.
  dialogs_.message(this,
                   QStringLiteral("日経平均（コード1004）の週足データを読めないため、検索出来ません。\n") +
                       DataProblemText(*marketProblem_),
                   QStringLiteral("検索不可：日経平均のデータがありません"), platform::MessageIcon::Warning);
  return false;
}

void MainWindow::DrawMarketSeries() {
  platform::PictureBox& pic = *picture_;
  const BarSet& bars = state_.Bars;
  const int last = SlotOf(bars.LastBar);

  // x runs from 0 to 300 left to right; y is 110 at the top and -10 at the bottom.
  pic.setScale(0, kUpperTop, 300, kUpperBottom);
  // The width of a three-digit number is the right margin kept free for the grid's values.
  const QString widest = Text(FormatMask(300, "###"));
  const double w = pic.textWidth(widest);
  const double h = pic.textHeight(widest);
  // Grid in the present foreground colour: light grey the first time, bright white after.
  for (int v = 0; v <= 100; v += 10) {
    pic.line(0, v, 300 - w, v);
    pic.printText(300 - w, v + h / 2, QString::number(v));
  }

  DrawDateAxis(kWeekly, pic, bars.RawDate, static_cast<float>(kUpperTop), static_cast<float>(kUpperBottom),
               kFirstChartSlot, kSlots);

  const Series& osc = state_.MarketOsc;
  // One box per pair of weeks, from this week's gauge to the next one's, hence the stop at last -
  // 1. A rise and a fall (or no change) differ in colour and in the box's last flag.
  for (int g = kFirstChartSlot; g <= last - 1; ++g) {
    const double x = g - kFirstChartSlot;
    if (osc[g] < osc[g + 1])
      pic.box(x, osc[g], x + 1, osc[g + 1], PaletteColor(kLightRed), false);
    else
      pic.box(x, osc[g], x + 1, osc[g + 1], PaletteColor(kLightCyan), true);
  }

  // The same picture is rescaled, so the band line overlays the gauge with -10..15 over the full
  // height.
  pic.setScale(0, kLowerTop, 300, kLowerBottom);
  pic.setForeColorIndex(kYellow);
  for (int v = -10; v <= 15; v += 5) {
    const QString text = QString::number(v);
    const double th = pic.textHeight(text);
    // Centred on its value, but the bottom one whole inside the picture and the top one below the
    // month labels.
    pic.printText(0, std::clamp(v + th / 2, kLowerBottom + th, kLowerTop - th), text);
  }
  const Series& band = state_.MarketBandAvg;
  for (int g = kFirstChartSlot; g <= last - 1; ++g) {
    const double x = g - kFirstChartSlot;
    pic.line(x, band[g], x + 1, band[g + 1], PaletteColor(kYellow));
  }

  // The upper scale and bright white are restored, so the cursor line and the next grid use them.
  pic.setForeColorIndex(kBrightWhite);
  pic.setScale(0, kUpperTop, 300, kUpperBottom);

  if (!cursorPlaced_) {
    // On the last week the chart shows, as an offset from kFirstChartSlot.
    state_.CursorOffset = static_cast<float>(LastCursorSlot() - kFirstChartSlot);
    cursorPlaced_ = true;
  }
  MoveCursor(state_.CursorOffset);
}

int MainWindow::LastCursorSlot() const {
  // lastBar_ 320 gives min(320, 300) = 300; lastBar_ 0 gives max(50, 0) = 50.
  return std::max(kFirstChartSlot, std::min(lastBar_, kFirstChartSlot + kLastChartX));
}

void MainWindow::ShowCursorValues(int slot) {
  // Slots outside 1..kSlots leave the label's text as it was.
  if (slot < 1 || slot > kSlots) return;
  label1_->setCaption(Text(FormatMask(weekDates_[slot], "0000/00/00") + " " +
                           FormatMask(state_.MarketOsc[slot], "##0.00") + " " +
                           FormatMask(state_.MarketBandAvg[slot], "##0.00")));
}

int MainWindow::CursorSlot() const {
  // Rounds to the nearest slot: offset 12.4 gives slot 62.
  return static_cast<int>(std::nearbyint(static_cast<double>(state_.CursorOffset) + kFirstChartSlot));
}

void MainWindow::MoveCursor(double x) {
  // Before a drawing there are no weeks to keep to but the chart's.
  const int last = marketLoaded_ ? LastCursorSlot() : kFirstChartSlot + kLastChartX;
  // With a last slot of 120, x is kept within 0..70: -3 becomes 0 and 99.6 becomes 70.
  x = std::clamp(std::nearbyint(x), 0.0, static_cast<double>(last - kFirstChartSlot));
  line1_->setPoints(x, kUpperTop, x, kUpperBottom);
  state_.CursorOffset = static_cast<float>(x);
  // CursorSlot reads this offset back, so a search uses the week the label shows.
  ShowCursorValues(static_cast<int>(x) + kFirstChartSlot);
}

void MainWindow::PictureMouseMove(Qt::MouseButtons buttons, double x) {
  // The cursor follows a drag of the left button alone; any other button held with it is ignored.
  if (buttons != Qt::LeftButton) return;
  MoveCursor(std::nearbyint(x));
}

void MainWindow::PictureKeyDown(int key) {
  // Steps start from the line's x. Left and Right move one week; Up and Down move ten.
  double x = std::nearbyint(line1_->x1());
  switch (key) {
    case Qt::Key_Left: x -= 1; break;
    case Qt::Key_Right: x += 1; break;
    case Qt::Key_Down: x += 10; break;
    case Qt::Key_Up: x -= 10; break;
    default: return;
  }
  MoveCursor(x);
}

void MainWindow::ButtonClick(Button button) {
  // The buttons never keep the focus: a stray Space would press them again.
  struct FocusBack {
    MainWindow* w;
    ~FocusBack() { w->ReturnFocusToChart(); }
  } focusBack{this};
  switch (button) {
    case Button::Search1: StartSearch(ScreeningKind::ShortSearch1); break;
    case Button::Search2: StartSearch(ScreeningKind::ShortSearch2); break;
    case Button::HighZone: StartHighZone(); break;
    case Button::Search1Results:
      // Only the short-sell result buttons set SearchKind; the high-zone result leaves it as it
      // was.
      state_.SearchKind = ScreeningKind::ShortSearch1;
      ShowResults(ScreeningKind::ShortSearch1);
      break;
    case Button::Search2Results:
      state_.SearchKind = ScreeningKind::ShortSearch2;
      ShowResults(ScreeningKind::ShortSearch2);
      break;
    case Button::HighZoneResults: ShowResults(ScreeningKind::HighZone); break;
    case Button::IndexChart: StartIndexChart(); break;
  }
}

bool MainWindow::CheckSearchSlot(int slot) {
  // Slot 50 and before lack the history a screening needs; after the index average's last bar
  // (and past 300) there is no data to screen.
  const int lastWeek = lastBar_ > 0 ? std::min(lastBar_, kSlots) : kSlots;
  // With lastWeek 280, slots 51 through 280 pass.
  if (slot > kFirstChartSlot && slot <= lastWeek) return true;
  QString title = QStringLiteral("検索不可：");
  // The title gets a date only when the slot is in range and has a week date.
  const bool dated = slot >= 1 && slot <= kSlots && weekDates_[slot] != 0;
  if (dated) title += Text(FormatMask(weekDates_[slot], "0000/00/00"));
  QString text;
  if (slot <= kFirstChartSlot) {
    text = QStringLiteral("保有している過去データが足りないため、この日付では検索出来ません。");
  } else {
    if (!dated) title += QStringLiteral("データより後の週");
    text = QStringLiteral("この週は保有しているデータより後のため、検索出来ません。");
    // The last week's date is added only where the calendar has one.
    if (weekDates_[lastWeek] != 0)
      text += QStringLiteral("\nデータの最終週は %1 です。").arg(Text(FormatMask(weekDates_[lastWeek], "0000/00/00")));
  }
  dialogs_.message(this, text, title);
  return false;
}

void MainWindow::ReturnFocusToChart() {
  // In a window that is not active this only marks the chart for the focus when it is again.
  picture_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::StartSearch(ScreeningKind kind) {
  if (!CheckMarketData()) return;
  const int slot = CursorSlot();
  if (!CheckSearchSlot(slot)) return;
  // Stored before the action runs, so the action reads this week.
  state_.SearchBar = static_cast<float>(slot);
  state_.SearchKind = kind;
  // The actions run inside RunAction, so a data file they cannot read gives a message instead of
  // an uncaught exception.
  if (actions_.startSearch) RunAction([&] { actions_.startSearch(kind); });
}

void MainWindow::StartHighZone() {
  if (!CheckMarketData()) return;
  const int slot = CursorSlot();
  if (!CheckSearchSlot(slot)) return;
  state_.SearchBar = static_cast<float>(slot);
  // The run finds the search month itself.
  if (actions_.runHighZone) RunAction([&] { actions_.runHighZone(); });
}

void MainWindow::ShowResults(ScreeningKind kind) {
  if (actions_.showResults) RunAction([&] { actions_.showResults(kind); });
}

void MainWindow::StartIndexChart() {
  // Only a failed start is reported; r.problem gives the reason, and the advice follows it.
  const platform::StartResult r = platform::StartProgram(QStringLiteral("Pelnix.exe"), state_.WorkDir,
                                                            state_.InstalledProgramsDir);
  if (r.started) return;
  dialogs_.message(this,
                   r.problem + QStringLiteral("\n日経平均のチャートを表示するには、「Pelnix.exe」を作業フォルダか"
                                              "検索パス（PATH）のフォルダに置いて下さい。"),
                   QStringLiteral("日経平均"), platform::MessageIcon::Warning);
}

void MainWindow::RunAction(const std::function<void()>& action) {
  try {
    action();
  } catch (const DataError& e) {
    dialogs_.message(this, DataProblemText(e), DataProblemTitle(), platform::MessageIcon::Warning);
  }
}

}  // namespace quelbo
