/*
 * Runs a back-test of one screening kind on a worker thread and shows its results on the record
 * tab. Start captures the panel's profile and any stocks already loaded. The worker loads the
 * stocks only when none are held, runs and measures the back-test, and queues Finish onto the
 * window's thread with an Outcome. Finish joins the thread, keeps the loaded stocks for later
 * runs, and fills the summary, both grids and the chart. Panel changes go through Rerun, which
 * defers while a run is under way. Double-clicking a week fills the candidates grid from the
 * stored run, and a chosen candidate yields its code and week to the callback.
 */
#include "backtest/ui/BacktestWindow.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "backtest/BacktestCsv.h"
#include "data/DataError.h"
#include "data/FileIo.h"
#include "data/VectorState.h"
#include "indicators/MarketState.h"
#include "lab/ui/ProfilePanel.h"
#include "lab/ui/SweepPanel.h"
#include "mainwindow/DataProblem.h"
#include "mainwindow/DateAxis.h"
#include "platform/AppSetup.h"
#include "platform/Controls.h"
#include "platform/Grid.h"
#include "platform/PictureBox.h"
#include "results/ResultList.h"
#include "screening/MarketJudgment.h"

namespace quelbo {

namespace {

// The form's colour, followed by the grids' fixed-cell, selection and beyond-the-cells backgrounds
// that MakeGrid applies.
const QColor kTeal(0, 192, 192);
const QColor kFixed(128, 128, 255);
const QColor kSelection(0, 0, 64);
const QColor kBeyond(0, 128, 128);

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }


// What a figure with nothing to take it over shows.
const QString kNoFigure = QStringLiteral("—");

// Only empty text becomes the dash; any other text, "0" included, shows as it is.
QString Figure(const std::string& text) { return text.empty() ? kNoFigure : Text(text); }

// The grid's format string takes one heading per column, joined by '|'.
QString FormatOf(const std::vector<std::string>& headings) {
  QStringList texts;
  for (const std::string& h : headings) texts << Text(h);
  return texts.join(QLatin1Char('|'));
}

// One row, the header, until a fill sets the row count from its table.
platform::Grid* MakeGrid(QWidget* parent, const QString& format) {
  auto* grid = new platform::Grid(parent);
  grid->setFont(platform::GothicFont(9.75));
  grid->setFormatString(format);
  grid->setRows(1);
  grid->setBackColorFixed(kFixed);
  grid->setBackColorSel(kSelection);
  grid->setBackColorBkg(kBeyond);
  grid->setGridColor(QColor(192, 192, 192));
  grid->setGridColorFixed(Qt::black);
  return grid;
}

// A table's rows into the grid below its header; the figures from `countsCol` on that have nothing
// to take them over show a dash.
void FillGrid(platform::Grid& grid, const BacktestTable& table, int countsCol) {
  // Grid row 0 is the header from the format string, so the table's own header row 0 is skipped
  // and rows 1.. land on the same indices; a header and 52 weeks give 53 grid rows.
  grid.setRows(static_cast<int>(table.size()));
  for (size_t r = 1; r < table.size(); ++r) {
    const std::vector<std::string>& cells = table[r];
    for (size_t c = 0; c < cells.size(); ++c) {
      // Columns before `countsCol` are labels and keep empty text empty.
      const bool figure = static_cast<int>(c) >= countsCol;
      grid.setTextMatrix(static_cast<int>(r), static_cast<int>(c), figure ? Figure(cells[c]) : Text(cells[c]));
    }
  }
}

// Every column as wide as its widest text, header included, so that no number is cut.
void FitColumns(platform::Grid& grid) {
  const QFontMetrics fm(grid.font());
  for (int c = 0; c < grid.cols(); ++c) {
    int widest = 0;
    for (int r = 0; r < grid.rows(); ++r) widest = std::max(widest, fm.horizontalAdvance(grid.textMatrix(r, c)));
    // Ten pixels of room beyond the widest text.
    grid.setColWidth(c, widest + 10);
  }
}

// Progress of the load, posted to the bar on the window's thread.
class BarProgress : public BacktestProgress {
 public:
  explicit BarProgress(QProgressBar* bar) : bar_(bar) {}
  void Loaded(int done, int total) override {
    // Scaled to 95 so that only Finish brings the bar to 100; 50 of 200 loaded gives 95*50/200 =
    // 23 by integer division. Multiplying first keeps small fractions from rounding to zero, and a
    // zero total shows 0. The update is queued because Loaded runs on the worker thread and the
    // bar may only be touched on its own.
    const int percent = total > 0 ? 95 * done / total : 0;
    QMetaObject::invokeMethod(bar_, [bar = bar_, percent] { bar->setValue(percent); }, Qt::QueuedConnection);
  }

 private:
  QProgressBar* bar_;
};

// Zero for a run with no weeks.
int MostCandidates(const BacktestRun& run) {
  int most = 0;
  for (const BacktestWeek& w : run.weeks) most = std::max(most, w.tally.candidates);
  return most;
}

}  // namespace

// Handed from the worker to Finish. The stock fields are filled only by a run that loaded them; a
// nonempty `problem` marks a failure, and `run` is then not used.
struct BacktestWindow::Outcome {
  std::shared_ptr<const Backtest> bt;  // set by the first run, which loads the stocks
  std::string dataRoot;
  Profile profile;
  TradeStats stats;
  std::unique_ptr<BacktestRun> run;
  Series rawDates{};
  QString problem;
};

BacktestWindow::BacktestWindow(const std::filesystem::path& workDir, ScreeningKind kind, QWidget* parent)
    : Form(QStringLiteral("検証：") + QString::fromUtf8(ScreeningCaption(kind)), 19000, 9600, kTeal, parent),
      workDir_(workDir),
      kind_(kind) {
  setFont(platform::GothicFont(9.75));
  setEscapeCloses();
  // Default hooks, replaceable by whoever owns the window.
  askExportFile = [](QWidget* owner, const QString& suggested) {
    return QFileDialog::getSaveFileName(owner, QStringLiteral("CSV出力"), suggested,
                                        QStringLiteral("CSV (*.csv)"));
  };
  onProblem = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
  onInformation = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(8, 8, 8, 8);
  panel_ = new ProfilePanel(workDir, kind, this);
  panel_->setFixedWidth(250);
  outer->addWidget(panel_);
  tabs_ = new QTabWidget(this);
  outer->addWidget(tabs_, 1);
  auto* page = new QWidget(tabs_);
  tabs_->addTab(page, QStringLiteral("記録"));
  sweep_ = new SweepPanel(kind, tabs_);
  tabs_->addTab(sweep_, QStringLiteral("最適化"));
  // The sweep asks for the panel's profile each time it needs one, so it sees current edits.
  sweep_->baseProfile = [this] { return panel_->profile(); };
  // A chosen heat-map cell loads its values into the panel under the name the panel already shows.
  sweep_->onCellChosen = [this](const Profile& p) {
    Profile loaded = p;
    loaded.name = panel_->profile().name;
    panel_->setProfile(loaded);
  };
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* top = new QHBoxLayout;
  summary_ = new QLabel(page);
  summary_->setAutoFillBackground(true);
  summary_->setStyleSheet(QStringLiteral("background: rgb(255, 255, 192); padding: 2px;"));
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  top->addWidget(summary_, 1);
  auto* button = new platform::CommandButton(QStringLiteral("CSV出力"), this);
  button->setBackColor(QColor(192, 192, 255));
  button->setToolTip(QStringLiteral("週ごとの表と大勢判断ごとの表をCSVファイルに書き出します。"));
  // Stays disabled until Finish has shown a run.
  button->setEnabled(false);
  export_ = button;
  top->addWidget(export_, 0, Qt::AlignTop);
  layout->addLayout(top);

  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  layout->addWidget(progress_);

  chart_ = new platform::PictureBox(this);
  chart_->setBackColor(Qt::black);
  chart_->setMinimumHeight(180);
  layout->addWidget(chart_, 2);

  auto* split = new QSplitter(Qt::Horizontal, page);
  // Headers come from the tables of an empty run, so they match the columns FillGrid writes later.
  weeks_ = MakeGrid(split, FormatOf(BacktestWeekTable(BacktestRun{}).front()));
  weeks_->setToolTip(QStringLiteral("ダブルクリックするとその週の候補を表示し、チャートのカーソルを移します。"));
  auto* right = new QWidget(split);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rows_ = MakeGrid(right, FormatOf(BacktestRowTable(BacktestRun{}).front()));
  rows_->setToolTip(QStringLiteral("大勢判断の行ごとの集計です。"));
  rightLayout->addWidget(rows_, 1);
  QString legend = QStringLiteral("大勢判断：");
  for (int row = 1; row <= kJudgmentRows; ++row)
    legend += QStringLiteral("%1%2 %3").arg(row > 1 ? QStringLiteral("　") : QString()).arg(row).arg(QString::fromUtf8(JudgmentLabel(row)));
  legend_ = new QLabel(legend + QStringLiteral("\n利益はすべて最大利益：検索週の終値で売り、その後27週の最安値で買い戻した場合。"), right);
  legend_->setFont(platform::GothicFont(9));
  legend_->setWordWrap(true);
  legend_->setStyleSheet(QStringLiteral("background: rgb(255, 255, 224); padding: 2px;"));
  rightLayout->addWidget(legend_);
  weekCaption_ = new QLabel(QStringLiteral("週をダブルクリックすると候補を表示します。"), right);
  weekCaption_->setStyleSheet(QStringLiteral("background: white; padding: 2px;"));
  rightLayout->addWidget(weekCaption_);
  // The list's profit is the best case too.
  candidates_ = MakeGrid(right, QString::fromUtf8(kResultGridFormat).replace(QStringLiteral("損益"), QStringLiteral("最大利益")) +
                                    QStringLiteral("|結果"));
  candidates_->setToolTip(QStringLiteral("ダブルクリックするか Enter キーで、その銘柄のチャートを表示します。"));
  rightLayout->addWidget(candidates_, 2);
  split->addWidget(weeks_);
  split->addWidget(right);
  layout->addWidget(split, 5);

  connect(weeks_, &platform::Grid::rowDoubleClicked, this, [this] { ChooseWeek(weeks_->row()); });
  connect(candidates_, &platform::Grid::rowDoubleClicked, this, [this] { ChooseCandidate(candidates_->row()); });
  // Enter on a candidate does what a double-click does.
  auto* openChart = new QAction(candidates_);
  openChart->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  // Enter acts only while the candidates grid has focus.
  openChart->setShortcutContext(Qt::WidgetShortcut);
  candidates_->addAction(openChart);
  connect(openChart, &QAction::triggered, this, [this] { ChooseCandidate(candidates_->row()); });
  connect(export_, &QPushButton::clicked, this, &BacktestWindow::ExportClick);
  // Every change in the panel goes through Rerun.
  connect(panel_, &ProfilePanel::changed, this, &BacktestWindow::Rerun);
}

BacktestWindow::~BacktestWindow() {
  // A std::thread still joinable when destroyed terminates the program, so the worker is waited
  // for here.
  if (worker_.joinable()) worker_.join();
}

void BacktestWindow::Rerun() {
  // Before the stocks are loaded or while a run is under way, only a flag is set; Finish starts
  // the run once the current one ends.
  if (!bt_ || running_) {
    // The first run (or the one under way) is followed by one with the values as they then are.
    rerunPending_ = true;
    return;
  }
  Start();
}

// The first run starts when the form loads.
void BacktestWindow::onLoad() { Start(); }

void BacktestWindow::onResize() {
  // The layout sizes the chart after this event; draw it afresh at its new size once it has.
  QTimer::singleShot(0, this, [this] {
    // Nothing to draw before a run has finished.
    if (run_) DrawChart();
  });
}

void BacktestWindow::Start() {
  // Cleared here because this run already picks up the panel's current values.
  running_ = true;
  rerunPending_ = false;
  progress_->setValue(0);
  progress_->show();
  panel_->showRunning();
  // Only a run that must load the stocks is slow enough to announce.
  if (!bt_) summary_->setText(QString::fromUtf8(ScreeningCaption(kind_)) + QStringLiteral("　計算中です。しばらくお待ち下さい。"));
  auto* bar = progress_;
  // Everything the worker needs is captured by value: a snapshot of the profile, the shared stocks
  // and the data root. The worker touches no window widget directly, only the bar by queued calls.
  worker_ = std::thread([this, bar, workDir = workDir_, kind = kind_, bt = bt_, root = dataRoot_, profile = panel_->profile()] {
    ClearUpperVectorState();
    auto outcome = std::make_shared<Outcome>();
    outcome->profile = profile;
    try {
      std::shared_ptr<const Backtest> stocks = bt;
      std::string dataRoot = root;
      // First run: load the market state and the stocks, and pass the dates and data root back
      // through the outcome.
      if (!stocks) {
        SharedState market;
        market.WorkDir = workDir;
        LoadMarketState(market);
        BarProgress progress(bar);
        stocks = std::make_shared<const Backtest>(Backtest::Load(market, &progress));
        outcome->rawDates = market.Bars.RawDate;
        dataRoot = market.DataRoot;
        outcome->bt = stocks;
        outcome->dataRoot = dataRoot;
      }
      BacktestSettings settings = BacktestSettingsOf(profile);
      // The screening settings depend on the data root as well as the profile.
      settings.screening = ScreeningSettingsFor(profile, dataRoot);
      // The run spans every week the stocks hold.
      outcome->run = std::make_unique<BacktestRun>(stocks->run(kind, stocks->firstWeek(), stocks->lastWeek(), settings));
      outcome->stats = MeasureWeeks(outcome->run->weeks);
    } catch (const DataError& e) {
      outcome->problem = DataProblemText(e);
    } catch (const std::exception& e) {
      outcome->problem = QString::fromLocal8Bit(e.what());
    }
    // Queued so that Finish runs on the window's thread after the worker's work is done.
    QMetaObject::invokeMethod(this, [this, outcome] { Finish(outcome); }, Qt::QueuedConnection);
  });
}

void BacktestWindow::Finish(std::shared_ptr<Outcome> outcome) {
  // The worker has already posted this call, so joining here returns once its thread ends, before
  // any new Start.
  if (worker_.joinable()) worker_.join();
  running_ = false;
  progress_->setValue(100);
  progress_->hide();
  // The stocks are kept even when the run after loading them failed, so a later run does not load
  // them again.
  if (outcome->bt) {
    bt_ = outcome->bt;
    dataRoot_ = outcome->dataRoot;
    rawDates_ = outcome->rawDates;
    sweep_->setBacktest(bt_, dataRoot_);
  }
  if (!outcome->problem.isEmpty()) {
    // The failure is reported; the grids and chart are left as they were.
    summary_->setText(QString::fromUtf8(ScreeningCaption(kind_)) + QStringLiteral("　検証できませんでした。"));
    panel_->recordLabel().clear();
    if (onProblem) onProblem(outcome->problem);
  } else {
    run_ = std::move(outcome->run);
    stats_ = outcome->stats;
    runProfile_ = outcome->profile;
    panel_->showRecord(stats_);
    ShowSummary();
    FillWeeks();
    FillRows();
    DrawChart();
    export_->setEnabled(true);
    // Focus moves to the weeks grid only when no rerun follows, the record tab is showing and the
    // user is not working in the panel.
    if (!rerunPending_ && tabs_->currentIndex() == 0 && !panel_->isAncestorOf(QApplication::focusWidget())) weeks_->setFocus();
  }
  // A deferred rerun starts now with the stocks in hand; `finished` waits for it. If the first
  // load failed, `bt_` is null and the window finishes with the problem shown.
  if (rerunPending_ && bt_) {
    Start();
    return;
  }
  emit finished();
  if (onFinished) onFinished();
}

void BacktestWindow::ShowSummary() {
  // Totals over every week of the run.
  const Summary s = Summarize(run_->all);
  QString period;
  // Gives "first〜last（N週）" from the first and last week's dates.
  if (!run_->weeks.empty()) {
    period = Text(DateText8(run_->weeks.front().date)) + QStringLiteral("〜") +
             Text(DateText8(run_->weeks.back().date)) + QStringLiteral("（%1週）").arg(run_->weeks.size());
  }
  QString settings;
  // A profile name is shown only for a non-default profile, marked as changed when no saved
  // profile of that name matches the run's settings.
  if (!(runProfile_ == Profile{})) {
    const std::optional<Profile> saved = FindProfile(panel_->book(), runProfile_.name);
    settings = QStringLiteral("　設定：") + platform::FromCp932(runProfile_.name) +
               (saved && *saved == runProfile_ ? QString() : QStringLiteral("（変更あり）"));
  }
  // QString::arg fills the lowest-numbered placeholder first, so the eighth argument, the most
  // candidates, fills %8 even though %8 comes first in the text.
  summary_->setText(QString::fromUtf8(ScreeningCaption(kind_)) + settings + QStringLiteral("　") + period +
                    QStringLiteral("　棒：候補数（最大 %8）　線：勝率（勝÷決着）\n候補 %1　勝 %2　負 %3　未決 %4　勝率 %5%　"
                                   "最大利益 中央値 %6%　平均 %7%")
                        .arg(s.candidates)
                        .arg(s.wins)
                        .arg(s.losses)
                        .arg(s.open)
                        .arg(Figure(FixedText(s.winRate * 100, 1)))
                        .arg(Figure(FixedText(s.medianProfit, 2)))
                        .arg(Figure(FixedText(s.meanProfit, 2)))
                        .arg(MostCandidates(*run_)));
}

void BacktestWindow::FillWeeks() {
  FillGrid(*weeks_, BacktestWeekTable(*run_), kWeekTableCountsCol);
  FitColumns(*weeks_);
  // Selects the last row, the latest week, and scrolls to it.
  weeks_->setRow(weeks_->rows() - 1);
  weeks_->scrollToBottom();
}

void BacktestWindow::FillRows() {
  FillGrid(*rows_, BacktestRowTable(*run_), kRowTableCountsCol);
  FitColumns(*rows_);
}

void BacktestWindow::DrawChart() {
  platform::PictureBox& pic = *chart_;
  pic.cls();
  if (!run_ || run_->weeks.empty()) return;
  // At least 1, so a run with no candidates still gets a scale with some height.
  const int most = std::max(1, MostCandidates(*run_));
  // Candidates as boxes on their own scale, the win rate as a line on 0..100 %, both against the
  // main chart's x: slot - 50 on a width of 300.
  pic.setScale(0, most * 1.25, 300, -most * 0.125);
  for (const BacktestWeek& w : run_->weeks) {
    // A week with no candidates draws no box.
    if (w.tally.candidates == 0) continue;
    const double x = w.slot - kFirstChartSlot;
    pic.box(x, 0, x + 1, w.tally.candidates, QColor(0, 160, 160), true);
  }
  // The same proportions as the bar scale (125 over -12.5), so 0 % lies on the bars' base line.
  pic.setScale(0, 125, 300, -12.5);
  pic.setForeColor(QColor(160, 160, 160));
  // Guide lines at 0, 50 and 100 %, with their labels just right of the lines.
  for (int v = 0; v <= 100; v += 50) {
    pic.line(0, v, 252, v);
    pic.printText(253, v + pic.textHeight(QStringLiteral("0")) / 2, QString::number(v) + QStringLiteral("%"));
  }
  DrawDateAxis(kWeekly, pic, rawDates_, 125, -12.5, kFirstChartSlot, kSlots);
  // A week with nothing decided has no rate: the line breaks there. Each rate is a short step
  // over its week, so that a week between two such gaps shows too.
  const QColor rateColour(255, 255, 0);
  bool drawn = false;
  double px = 0, py = 0;
  for (const BacktestWeek& w : run_->weeks) {
    // The rate is NaN when the week has no decided trades.
    const double rate = Summarize(w.tally).winRate;
    if (std::isnan(rate)) {
      drawn = false;
      continue;
    }
    const double x = w.slot - kFirstChartSlot;
    const double y = 100.0 * rate;
    // Joins the previous step's end to this step's start; weeks at x 10 with 50 % and x 11 with 60
    // % draw a line from (10.75, 50) to (11.25, 60).
    if (drawn) pic.line(px, py, x + 0.25, y, rateColour);
    pic.line(x + 0.25, y, x + 0.75, y, rateColour);
    px = x + 0.75, py = y, drawn = true;
  }
}

void BacktestWindow::ChooseWeek(int row) {
  // Grid rows are 1-based under the header, so row 1 is week index 0.
  if (!run_ || row < 1 || row > static_cast<int>(run_->weeks.size())) return;
  chosenWeek_ = row - 1;
  const BacktestWeek& w = run_->weeks[static_cast<size_t>(chosenWeek_)];
  weekCaption_->setText(QStringLiteral("検索日：%1　候補 %2　大勢判断 %3 %4")
                            .arg(Text(DateText8(w.date)))
                            .arg(w.candidates.size())
                            .arg(w.judgmentRow)
                            .arg(QString::fromUtf8(JudgmentLabel(w.judgmentRow))));
  // One more row for the header.
  candidates_->setRows(static_cast<int>(w.candidates.size()) + 1);
  int r = 1;
  for (const BacktestCandidate& c : w.candidates) {
    for (int col = 0; col < ResultList::Cols; ++col)
      candidates_->setTextMatrix(r, col, platform::FromCp932(c.cells[static_cast<size_t>(col)]));
    candidates_->setTextMatrix(r, ResultList::Cols, QString::fromUtf8(OutcomeText(c.trade.outcome)));
    ++r;
  }
  FitColumns(*candidates_);
  // Reports the chart slot of the chosen week, not its index.
  if (onWeekChosen) onWeekChosen(w.slot);
}

void BacktestWindow::ChooseCandidate(int row) {
  // Nothing happens until a week has been chosen from the current run.
  if (!run_ || chosenWeek_ < 0 || chosenWeek_ >= static_cast<int>(run_->weeks.size())) return;
  const BacktestWeek& w = run_->weeks[static_cast<size_t>(chosenWeek_)];
  if (row < 1 || row > static_cast<int>(w.candidates.size())) return;
  // Column 1 holds the stock code. from_chars reads only a leading number, and a code outside
  // 1..32767, such as "0" or "40000", is ignored.
  const std::string& code = w.candidates[static_cast<size_t>(row - 1)].cells[1];
  int value = 0;
  const auto r = std::from_chars(code.data(), code.data() + code.size(), value);
  if (r.ec != std::errc() || value <= 0 || value > std::numeric_limits<int16_t>::max()) return;
  if (onCandidateChosen) onCandidateChosen(static_cast<int16_t>(value), w.slot);
}

bool BacktestWindow::ExportCsv(const QString& path) {
  if (!run_) return false;
  try {
    // Only a DataError is caught and reported here; the file is written from both tables of the
    // shown run.
    ReplaceFileAtomically(path.toStdString(), CsvFileBytes(BacktestTablesCsv(*run_)), "CSV file");
  } catch (const DataError& e) {
    if (onProblem) onProblem(DataProblemText(e));
    return false;
  }
  if (onInformation) onInformation(QStringLiteral("週ごとの表と大勢判断ごとの表を書き出しました。\n%1").arg(path));
  return true;
}

void BacktestWindow::ExportClick() {
  if (!run_ || !askExportFile) return;
  // Named after the kind's number in the work directory, e.g. backtest2.csv for a kind numbered 2.
  const QString suggested = QString::fromStdString((workDir_ / ("backtest" + std::to_string(static_cast<int>(kind_)) + ".csv")).string());
  const QString path = askExportFile(this, suggested);
  if (!path.isEmpty()) ExportCsv(path);
  // Focus returns to the button after the dialog closes.
  export_->setFocus();
}

}  // namespace quelbo
