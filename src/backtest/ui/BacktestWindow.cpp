#include "backtest/ui/BacktestWindow.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "backtest/BacktestCsv.h"
#include "data/DataError.h"
#include "data/FileIo.h"
#include "indicators/MarketState.h"
#include "mainwindow/DataProblem.h"
#include "mainwindow/DateAxis.h"
#include "platform/AppSetup.h"
#include "platform/Controls.h"
#include "platform/Grid.h"
#include "platform/PictureBox.h"
#include "results/ResultList.h"

namespace quelbo {

namespace {

const QColor kTeal(0, 192, 192);
const QColor kFixed(128, 128, 255);
const QColor kSelection(0, 0, 64);
const QColor kBeyond(0, 128, 128);

const char* const kWeeksFormat = "週|日付|大勢判断|候補|勝|負|未決|勝率(%)|利益中央値(%)|利益平均(%)";
const char* const kRowsFormat = "大勢判断|週数|候補|勝|負|未決|勝率(%)|利益中央値(%)|利益平均(%)";

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

QString Percent(double fraction) { return Text(FixedText(fraction * 100, 1)); }

platform::Grid* MakeGrid(QWidget* parent, const char* format) {
  auto* grid = new platform::Grid(parent);
  grid->setFont(platform::GothicFont(9.75));
  grid->setFormatString(QString::fromUtf8(format));
  grid->setRows(1);
  grid->setBackColorFixed(kFixed);
  grid->setBackColorSel(kSelection);
  grid->setBackColorBkg(kBeyond);
  grid->setGridColor(QColor(192, 192, 192));
  grid->setGridColorFixed(Qt::black);
  return grid;
}

// Columns 3.. of a summary: candidates, wins, losses, open, win rate, median and mean profit.
void SetCounts(platform::Grid& grid, int row, int col, const Summary& s) {
  grid.setTextMatrix(row, col, QString::number(s.candidates));
  grid.setTextMatrix(row, col + 1, QString::number(s.wins));
  grid.setTextMatrix(row, col + 2, QString::number(s.losses));
  grid.setTextMatrix(row, col + 3, QString::number(s.open));
  grid.setTextMatrix(row, col + 4, Percent(s.winRate));
  grid.setTextMatrix(row, col + 5, Text(FixedText(s.medianProfit, 2)));
  grid.setTextMatrix(row, col + 6, Text(FixedText(s.meanProfit, 2)));
}

// Every column as wide as its widest text, header included, so that no number is cut.
void FitColumns(platform::Grid& grid) {
  const QFontMetrics fm(grid.font());
  for (int c = 0; c < grid.cols(); ++c) {
    int widest = 0;
    for (int r = 0; r < grid.rows(); ++r) widest = std::max(widest, fm.horizontalAdvance(grid.textMatrix(r, c)));
    grid.setColWidth(c, widest + 10);
  }
}

// Progress of the load, posted to the bar on the window's thread.
class BarProgress : public BacktestProgress {
 public:
  explicit BarProgress(QProgressBar* bar) : bar_(bar) {}
  void Loaded(int done, int total) override {
    const int percent = total > 0 ? 95 * done / total : 0;
    QMetaObject::invokeMethod(bar_, [bar = bar_, percent] { bar->setValue(percent); }, Qt::QueuedConnection);
  }

 private:
  QProgressBar* bar_;
};

int MostCandidates(const BacktestRun& run) {
  int most = 0;
  for (const BacktestWeek& w : run.weeks) most = std::max(most, w.tally.candidates);
  return most;
}

}  // namespace

struct BacktestWindow::Outcome {
  std::unique_ptr<BacktestRun> run;
  Series rawDates{};
  QString problem;
};

BacktestWindow::BacktestWindow(const std::filesystem::path& workDir, ScreeningKind kind, QWidget* parent)
    : Form(QStringLiteral("検証"), 13500, 8400, kTeal, parent), workDir_(workDir), kind_(kind) {
  setFont(platform::GothicFont(9.75));
  setEscapeCloses();
  askExportFile = [](QWidget* owner, const QString& suggested) {
    return QFileDialog::getSaveFileName(owner, QStringLiteral("CSV出力"), suggested,
                                        QStringLiteral("CSV (*.csv)"));
  };
  onProblem = [this](const QString& text) {
    QMessageBox::warning(this, QStringLiteral("検証"), text);
  };

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* top = new QHBoxLayout;
  summary_ = new QLabel(this);
  summary_->setAutoFillBackground(true);
  summary_->setStyleSheet(QStringLiteral("background: rgb(255, 255, 192); padding: 2px;"));
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  top->addWidget(summary_, 1);
  auto* button = new platform::CommandButton(QStringLiteral("CSV出力"), this);
  button->setBackColor(QColor(192, 192, 255));
  button->setToolTip(QStringLiteral("週ごとの表をCSVファイルに書き出します。"));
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

  auto* split = new QSplitter(Qt::Horizontal, this);
  weeks_ = MakeGrid(split, kWeeksFormat);
  weeks_->setToolTip(QStringLiteral("ダブルクリックするとその週の候補を表示し、チャートのカーソルを移します。"));
  auto* right = new QWidget(split);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rows_ = MakeGrid(right, kRowsFormat);
  rows_->setToolTip(QStringLiteral("大勢判断の行ごとの集計です。"));
  rightLayout->addWidget(rows_, 1);
  weekCaption_ = new QLabel(QStringLiteral("週をダブルクリックすると候補を表示します。"), right);
  weekCaption_->setStyleSheet(QStringLiteral("background: white; padding: 2px;"));
  rightLayout->addWidget(weekCaption_);
  candidates_ = MakeGrid(right, (std::string(kResultGridFormat) + "|結果").c_str());
  rightLayout->addWidget(candidates_, 2);
  split->addWidget(weeks_);
  split->addWidget(right);
  layout->addWidget(split, 5);

  connect(weeks_, &platform::Grid::rowDoubleClicked, this, [this] { ChooseWeek(weeks_->row()); });
  connect(export_, &QPushButton::clicked, this, &BacktestWindow::ExportClick);
}

BacktestWindow::~BacktestWindow() {
  if (worker_.joinable()) worker_.join();
}

void BacktestWindow::onLoad() { Start(); }

void BacktestWindow::onResize() {
  // The layout sizes the chart after this event; draw it afresh at its new size once it has.
  QTimer::singleShot(0, this, [this] {
    if (run_) DrawChart();
  });
}

void BacktestWindow::Start() {
  running_ = true;
  progress_->setValue(0);
  progress_->show();
  summary_->setText(QString::fromUtf8(ScreeningCaption(kind_)) + QStringLiteral("　計算中です。しばらくお待ち下さい。"));
  auto* bar = progress_;
  worker_ = std::thread([this, bar, workDir = workDir_, kind = kind_] {
    auto outcome = std::make_shared<Outcome>();
    try {
      SharedState market;
      market.WorkDir = workDir;
      LoadMarketState(market);
      BarProgress progress(bar);
      const Backtest bt = Backtest::Load(market, &progress);
      outcome->run = std::make_unique<BacktestRun>(bt.run(kind, bt.firstWeek(), bt.lastWeek()));
      outcome->rawDates = market.Bars.RawDate;
    } catch (const DataError& e) {
      outcome->problem = DataProblemText(e);
    } catch (const std::exception& e) {
      outcome->problem = QString::fromLocal8Bit(e.what());
    }
    QMetaObject::invokeMethod(this, [this, outcome] { Finish(outcome); }, Qt::QueuedConnection);
  });
}

void BacktestWindow::Finish(std::shared_ptr<Outcome> outcome) {
  if (worker_.joinable()) worker_.join();
  running_ = false;
  progress_->setValue(100);
  progress_->hide();
  if (!outcome->problem.isEmpty()) {
    summary_->setText(QString::fromUtf8(ScreeningCaption(kind_)) + QStringLiteral("　検証できませんでした。"));
    if (onProblem) onProblem(outcome->problem);
  } else {
    run_ = std::move(outcome->run);
    rawDates_ = outcome->rawDates;
    ShowSummary();
    FillWeeks();
    FillRows();
    DrawChart();
    export_->setEnabled(true);
    weeks_->setFocus();
  }
  emit finished();
  if (onFinished) onFinished();
}

void BacktestWindow::ShowSummary() {
  const Summary s = Summarize(run_->all);
  QString period;
  if (!run_->weeks.empty()) {
    period = Text(DateText8(run_->weeks.front().date)) + QStringLiteral("〜") +
             Text(DateText8(run_->weeks.back().date)) + QStringLiteral("（%1週）").arg(run_->weeks.size());
  }
  summary_->setText(QString::fromUtf8(ScreeningCaption(kind_)) + QStringLiteral("　") + period + QStringLiteral("　棒：候補数（最大 %8）　線：勝率\n候補 %1　勝 %2　負 %3　未決 %4　勝率 %5%　最大利益 中央値 %6%　平均 %7%")
                                                                   .arg(s.candidates)
                                                                   .arg(s.wins)
                                                                   .arg(s.losses)
                                                                   .arg(s.open)
                                                                   .arg(Percent(s.winRate))
                                                                   .arg(Text(FixedText(s.medianProfit, 2)))
                                                                   .arg(Text(FixedText(s.meanProfit, 2)))
                                                                   .arg(MostCandidates(*run_)));
}

void BacktestWindow::FillWeeks() {
  weeks_->setRows(static_cast<int>(run_->weeks.size()) + 1);
  int r = 1;
  for (const BacktestWeek& w : run_->weeks) {
    weeks_->setTextMatrix(r, 0, QString::number(w.slot));
    weeks_->setTextMatrix(r, 1, Text(DateText8(w.date)));
    weeks_->setTextMatrix(r, 2, QString::number(w.judgmentRow));
    SetCounts(*weeks_, r, 3, Summarize(w.tally));
    ++r;
  }
  FitColumns(*weeks_);
  weeks_->setRow(weeks_->rows() - 1);
  weeks_->scrollToBottom();
}

void BacktestWindow::FillRows() {
  std::array<int, kJudgmentRows + 1> weeks{};
  for (const BacktestWeek& w : run_->weeks)
    if (w.judgmentRow >= 1 && w.judgmentRow <= kJudgmentRows) ++weeks[static_cast<size_t>(w.judgmentRow)];
  int shown = 0;
  for (int row = 1; row <= kJudgmentRows; ++row) shown += weeks[static_cast<size_t>(row)] > 0;
  rows_->setRows(shown + 2);
  int r = 1;
  for (int row = 1; row <= kJudgmentRows; ++row) {
    if (weeks[static_cast<size_t>(row)] == 0) continue;
    rows_->setTextMatrix(r, 0, QString::number(row));
    rows_->setTextMatrix(r, 1, QString::number(weeks[static_cast<size_t>(row)]));
    SetCounts(*rows_, r, 2, Summarize(run_->byRow[static_cast<size_t>(row)]));
    ++r;
  }
  rows_->setTextMatrix(r, 0, QStringLiteral("全体"));
  rows_->setTextMatrix(r, 1, QString::number(run_->weeks.size()));
  SetCounts(*rows_, r, 2, Summarize(run_->all));
  FitColumns(*rows_);
}

void BacktestWindow::DrawChart() {
  platform::PictureBox& pic = *chart_;
  pic.cls();
  if (!run_ || run_->weeks.empty()) return;
  const int most = std::max(1, MostCandidates(*run_));
  // Candidates as boxes on their own scale, the win rate as a line on 0..100 %, both against the
  // main chart's x: slot - 50 on a width of 300.
  pic.setScale(0, most * 1.25, 300, -most * 0.125);
  for (const BacktestWeek& w : run_->weeks) {
    if (w.tally.candidates == 0) continue;
    const double x = w.slot - kFirstChartSlot;
    pic.box(x, 0, x + 1, w.tally.candidates, QColor(0, 160, 160), true);
  }
  pic.setScale(0, 125, 300, -12.5);
  pic.setForeColor(QColor(160, 160, 160));
  for (int v = 0; v <= 100; v += 50) {
    pic.line(0, v, 252, v);
    pic.printText(253, v + pic.textHeight(QStringLiteral("0")) / 2, QString::number(v) + QStringLiteral("%"));
  }
  DrawDateAxis(kWeekly, pic, rawDates_, 125, -12.5, kFirstChartSlot, kSlots);
  bool drawn = false;
  double px = 0, py = 0;
  for (const BacktestWeek& w : run_->weeks) {
    if (w.tally.candidates == 0) {
      drawn = false;
      continue;
    }
    const double x = w.slot - kFirstChartSlot + 0.5;
    const double y = 100.0 * w.tally.wins / w.tally.candidates;
    if (drawn) pic.line(px, py, x, y, QColor(255, 255, 0));
    px = x, py = y, drawn = true;
  }
}

void BacktestWindow::ChooseWeek(int row) {
  if (!run_ || row < 1 || row > static_cast<int>(run_->weeks.size())) return;
  const BacktestWeek& w = run_->weeks[static_cast<size_t>(row - 1)];
  weekCaption_->setText(QStringLiteral("検索日：%1　候補 %2　大勢判断 %3")
                            .arg(Text(DateText8(w.date)))
                            .arg(w.candidates.size())
                            .arg(w.judgmentRow));
  candidates_->setRows(static_cast<int>(w.candidates.size()) + 1);
  int r = 1;
  for (const BacktestCandidate& c : w.candidates) {
    for (int col = 0; col < ResultList::Cols; ++col)
      candidates_->setTextMatrix(r, col, platform::FromCp932(c.cells[static_cast<size_t>(col)]));
    candidates_->setTextMatrix(r, ResultList::Cols, QString::fromUtf8(OutcomeText(c.trade.outcome)));
    ++r;
  }
  FitColumns(*candidates_);
  if (onWeekChosen) onWeekChosen(w.slot);
}

bool BacktestWindow::ExportCsv(const QString& path) {
  if (!run_) return false;
  try {
    ReplaceFileAtomically(path.toStdString(), CsvFileBytes(BacktestCsv(*run_)), "CSV file");
  } catch (const DataError& e) {
    if (onProblem) onProblem(DataProblemText(e));
    return false;
  }
  return true;
}

void BacktestWindow::ExportClick() {
  if (!run_ || !askExportFile) return;
  const QString suggested = QString::fromStdString((workDir_ / ("backtest" + std::to_string(static_cast<int>(kind_)) + ".csv")).string());
  const QString path = askExportFile(this, suggested);
  if (!path.isEmpty()) ExportCsv(path);
  export_->setFocus();
}

}  // namespace quelbo
