/*
 * Builds the optimisation panel: two axis settings with start:end:step ranges, an objective, a
 * minimum trade count, a split or walk-forward check, run and cancel buttons, a progress bar, the
 * heat map and a figures label. Start turns the inputs into SweepOptions and runs RunSweep on a
 * worker thread with a shared pointer to the back-test. The thread posts progress and its result
 * back to the GUI thread with queued invokeMethod calls. Finish joins the thread, stores the
 * result and fills the map and the figures. cancel_requested_ is the flag the worker reads to
 * stop, and a click on a map cell hands that cell's profile to onCellChosen.
 */
#include "lab/ui/SweepPanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "backtest/BacktestCsv.h"
#include "data/DataError.h"
#include "data/VectorState.h"
#include "lab/ui/HeatMap.h"
#include "lab/ui/ProfilePanel.h"
#include "mainwindow/DataProblem.h"
#include "platform/AppSetup.h"
#include "platform/Controls.h"
#include "results/ResultList.h"

namespace quelbo {

namespace {

// Six cells, matching head after its label column: the two Wilson ends share one cell as
// "low〜high".
QString StatsCells(const TradeStats& s) {
  const QStringList f = StatFigures(s);
  return QStringLiteral("<td align=right>%1</td><td align=right>%2</td><td align=right>%3〜%4</td>"
                        "<td align=right>%5</td><td align=right>%6</td><td align=right>%7</td>")
      .arg(QString::number(s.trades), f[0], f[1], f[2], f[3], f[4], f[5]);
}

// Returns NaN for empty text, text from_chars cannot read, or text with anything left over, so
// "0.7x" gives NaN. from_chars does not depend on the locale, so "0.7" reads the same everywhere.
double ParseNumber(const QString& text) {
  const std::string s = text.trimmed().toStdString();
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nan("");
  return v;
}

}  // namespace

SweepPanel::SweepPanel(ScreeningKind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
  onProblem = [this](const QString& text) { QMessageBox::warning(this, window()->windowTitle(), text); };
  auto* layout = new QVBoxLayout(this);
  auto* controls = new QGridLayout;
  // Each row's setting name and range text, in axis order.
  const char* defaults[2][2] = {{"gauge", "89:95:1"}, {"months", "2:6:1"}};
  for (int a = 0; a < 2; ++a) {
    controls->addWidget(new QLabel(a == 0 ? QStringLiteral("設定１（横）：") : QStringLiteral("設定２（縦）："), this), a, 0);
    axisSetting_[a] = new QComboBox(this);
    // Only the second axis offers なし, whose empty data Start skips, giving a one-axis sweep.
    if (a == 1) axisSetting_[a]->addItem(QStringLiteral("なし"), QString());
    for (const std::string& name : ProfileSettingNames())
      axisSetting_[a]->addItem(SettingCaption(name), QString::fromStdString(name));
    axisSetting_[a]->setCurrentIndex(axisSetting_[a]->findData(QString::fromLatin1(defaults[a][0])));
    controls->addWidget(axisSetting_[a], a, 1);
    axisRange_[a] = new QLineEdit(QString::fromLatin1(defaults[a][1]), this);
    axisRange_[a]->setToolTip(QStringLiteral("開始:終了:刻み（例 89:95:0.5）"));
    controls->addWidget(axisRange_[a], a, 2);
  }
  controls->addWidget(new QLabel(QStringLiteral("目的："), this), 0, 3);
  objective_ = new QComboBox(this);
  objective_->addItem(QStringLiteral("期待値"), QStringLiteral("expectancy"));
  objective_->addItem(QStringLiteral("決着勝率"), QStringLiteral("winrate"));
  objective_->addItem(QStringLiteral("PF"), QStringLiteral("pf"));
  controls->addWidget(objective_, 0, 4);
  controls->addWidget(new QLabel(QStringLiteral("最低取引数："), this), 1, 3);
  minTrades_ = new QSpinBox(this);
  minTrades_->setRange(0, 1000000);
  minTrades_->setValue(30);
  controls->addWidget(minTrades_, 1, 4);
  controls->addWidget(new QLabel(QStringLiteral("検証："), this), 0, 5);
  check_ = new QComboBox(this);
  check_->addItem(QStringLiteral("分割（選択期間の割合）"));
  check_->addItem(QStringLiteral("ウォークフォワード（週）"));
  controls->addWidget(check_, 0, 6);
  checkValue_ = new QLineEdit(QStringLiteral("0.7"), this);
  controls->addWidget(checkValue_, 1, 6);
  // Switching the check replaces the value with that mode's default: 0.7 of the period for the
  // split, 52 weeks for walk-forward.
  connect(check_, qOverload<int>(&QComboBox::activated), this,
          [this](int i) { checkValue_->setText(i == 0 ? QStringLiteral("0.7") : QStringLiteral("52")); });
  run_ = new platform::CommandButton(QStringLiteral("実行"), this);
  // Run stays disabled until setBacktest supplies a back-test.
  run_->setEnabled(false);
  cancel_ = new platform::CommandButton(QStringLiteral("中止"), this);
  cancel_->setEnabled(false);
  controls->addWidget(run_, 0, 7);
  controls->addWidget(cancel_, 1, 7);
  layout->addLayout(controls);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->hide();
  layout->addWidget(progress_);

  auto* body = new QHBoxLayout;
  map_ = new HeatMap(this);
  body->addWidget(map_, 3);
  figures_ = new QLabel(this);
  figures_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  figures_->setWordWrap(false);
  figures_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  figures_->setStyleSheet(QStringLiteral("background: rgb(255, 255, 224); padding: 4px;"));
  body->addWidget(figures_, 2);
  layout->addLayout(body, 1);

  connect(run_, &QPushButton::clicked, this, [this] { Start(); });
  connect(cancel_, &QPushButton::clicked, this, &SweepPanel::Cancel);
  // The index is checked against result_.cells, the result the map was last shown with.
  connect(map_, &HeatMap::cellClicked, this, [this](int i) {
    if (onCellChosen && i >= 0 && static_cast<size_t>(i) < result_.cells.size()) onCellChosen(result_.cells[static_cast<size_t>(i)].profile);
  });
}

SweepPanel::~SweepPanel() {
  // The worker's next progress callback then returns false, and the join waits for RunSweep to
  // return.
  cancel_requested_ = true;
  if (worker_.joinable()) worker_.join();
}

void SweepPanel::setBacktest(std::shared_ptr<const Backtest> backtest, const std::string& marksRoot) {
  bt_ = std::move(backtest);
  marksRoot_ = marksRoot;
  // Run is enabled only with a back-test and no run under way.
  run_->setEnabled(bt_ != nullptr && !running_);
}

bool SweepPanel::Start() {
  if (!bt_ || running_) return false;
  SweepOptions o;
  o.kind = kind_;
  o.base = baseProfile ? baseProfile() : Profile{};
  o.minTrades = minTrades_->value();
  try {
    o.objective = ParseObjective(objective_->currentData().toString().toStdString());
    for (int a = 0; a < 2; ++a) {
      const std::string name = axisSetting_[a]->currentData().toString().toStdString();
      if (name.empty()) continue;
      // Only the second axis can repeat the first, so choosing gauge for both is rejected here.
      if (!o.vary.empty() && o.vary[0].name == name) throw std::invalid_argument("the same setting twice");
      // The text given to ParseSweepAxis reads like "gauge=89:95:1".
      o.vary.push_back(ParseSweepAxis(name + "=" + axisRange_[a]->text().trimmed().toStdString()));
    }
  } catch (const std::invalid_argument& e) {
    if (onProblem) onProblem(QStringLiteral("最適化の設定を使えません。\n%1").arg(QString::fromUtf8(e.what())));
    return false;
  }
  const double check = ParseNumber(checkValue_->text());
  if (check_->currentIndex() == 0) {
    // Written as a negated range so that NaN from ParseNumber fails as well.
    if (!(check >= 0.05 && check <= 0.95)) {
      if (onProblem) onProblem(QStringLiteral("分割の割合は 0.05 から 0.95 で指定して下さい。"));
      return false;
    }
    o.split = check;
  } else {
    // 52 passes; 12, 250 and 52.5 are refused.
    if (!(check >= 13 && check <= 249 && check == std::floor(check))) {
      if (onProblem) onProblem(QStringLiteral("ウォークフォワードの週数は 13 から 249 の整数で指定して下さい。"));
      return false;
    }
    o.walkForward = static_cast<int>(check);
  }
  try {
    // Weeks are counted inclusively: first week 1 and last week 260 give 260.
    CheckSweepWeeks(o, bt_->lastWeek() - bt_->firstWeek() + 1);
  } catch (const std::invalid_argument&) {
    const int purge = SweepPurgeWeeks(o);
    if (onProblem)
      onProblem(o.walkForward > 0
                    ? QStringLiteral("ウォークフォワードの週数は、保有期間（%1週）より長くして下さい。").arg(purge)
                    : QStringLiteral("分割の古い側の週が、どれも保有期間（%1週）のうちに検証期間へ掛かり、選ぶ週が残りません。"
                                     "割合を大きくするか、保有期間を短くして下さい。")
                          .arg(purge));
    return false;
  }

  // options_ is kept for Finish and ShowFigures, which need the axis names and walkForward.
  options_ = o;
  running_ = true;
  cancel_requested_ = false;
  run_->setEnabled(false);
  cancel_->setEnabled(true);
  progress_->setValue(0);
  progress_->show();
  figures_->setText(QStringLiteral("計算中です。"));
  // An earlier thread is joined before assignment, since assigning over a joinable std::thread
  // terminates the program.
  if (worker_.joinable()) worker_.join();
  // The back-test is captured as a shared_ptr copy, so a setBacktest during the run does not
  // release it; the options and root are captured by value.
  worker_ = std::thread([this, bt = bt_, o, root = marksRoot_, bar = progress_] {
    ClearUpperVectorState();
    auto result = std::make_shared<SweepResult>();
    QString problem;
    try {
      *result = RunSweep(*bt, o, root, [this, bar](int done, int total) {
        // For example 3 done of 12 gives 25.
        const int percent = 100 * done / total;
        // The bar is updated through a queued call on the GUI thread.
        QMetaObject::invokeMethod(bar, [bar, percent] { bar->setValue(percent); }, Qt::QueuedConnection);
        // Returning false asks RunSweep to stop early.
        return !cancel_requested_.load();
      });
    } catch (const DataError& e) {
      problem = DataProblemText(e);
    } catch (const std::exception& e) {
      problem = QString::fromStdString(e.what());
    }
    // Finish is posted on every path, with problem left empty when RunSweep returned normally.
    QMetaObject::invokeMethod(this, [this, result, problem] { Finish(result, problem); }, Qt::QueuedConnection);
  });
  return true;
}

void SweepPanel::Cancel() {
  if (running_) cancel_requested_ = true;
}

void SweepPanel::Finish(std::shared_ptr<SweepResult> result, QString problem) {
  // The worker has posted this call as its last step, so the join waits only for the thread to
  // end.
  if (worker_.joinable()) worker_.join();
  running_ = false;
  progress_->hide();
  run_->setEnabled(bt_ != nullptr);
  cancel_->setEnabled(false);
  result_ = std::move(*result);
  if (!problem.isEmpty()) {
    // A failed run shows no cells, even if some result was returned.
    result_ = SweepResult{};
    map_->clear();
    figures_->setText(QStringLiteral("最適化できませんでした。"));
    if (onProblem) onProblem(problem);
  } else if (result_.cells.empty()) {
    map_->clear();
    figures_->setText(QStringLiteral("中止しました。"));
  } else {
    map_->show(result_, options_);
    ShowFigures();
  }
  run_->setFocus();
  emit finished();
}

QString SweepPanel::Period(int from, int to) const {
  // Week 0 or a reversed range gives "—"; weeks 10 to 61 end with "（52週）".
  if (!bt_ || from <= 0 || to < from) return QStringLiteral("—");
  return QString::fromStdString(DateText8(bt_->weekDate(from))) + QStringLiteral("〜") +
         QString::fromStdString(DateText8(bt_->weekDate(to))) + QStringLiteral("（%1週）").arg(to - from + 1);
}

void SweepPanel::ShowFigures() {
  const SweepResult& r = result_;
  const QString head = QStringLiteral("<tr><th></th><th>取引</th><th>勝率%</th><th>95%区間</th><th>期待値%</th><th>PF</th><th>最大DD%</th></tr>");
  auto row = [](const QString& label, const TradeStats& s) { return QStringLiteral("<tr><td nowrap>%1</td>").arg(label) + StatsCells(s) + QStringLiteral("</tr>"); };
  QString text;
  // best is negative when no cell reached the minimum trade count.
  if (r.best >= 0) {
    const SweepCell& best = r.cells[static_cast<size_t>(r.best)];
    QStringList values;
    for (size_t k = 0; k < options_.vary.size(); ++k)
      values << SettingCaption(options_.vary[k].name) + QStringLiteral(" ") + QString::fromStdString(best.values[k]);
    text += QStringLiteral("<b>選択期間の最良：</b>%1<br>").arg(values.join(QStringLiteral("　")));
  } else {
    text += QStringLiteral("<b>最低取引数に届いたセルがありません。</b><br>");
  }
  text += QStringLiteral("選択期間 %1<br>").arg(Period(r.inFrom, r.inTo));
  // The out-of-sample lines appear only when the result has an out-of-sample period.
  if (r.outFrom > 0) {
    text += QStringLiteral("検証期間 %1<br>").arg(Period(r.outFrom, r.outTo));
    text += QStringLiteral("（その前の%1週は、取引が検証期間に掛かるため選択に使いません）<br>").arg(r.purged);
  }
  text += QStringLiteral("<table cellspacing=2 cellpadding=3>") + head;
  if (r.best >= 0) {
    const SweepCell& best = r.cells[static_cast<size_t>(r.best)];
    text += row(QStringLiteral("最良・選択期間"), best.inSample);
    if (r.outFrom > 0) text += row(QStringLiteral("<b>最良・検証期間</b>"), best.outOfSample);
  }
  text += row(QStringLiteral("標準・選択期間"), r.standard.inSample);
  if (r.outFrom > 0) text += row(QStringLiteral("<b>標準・検証期間</b>"), r.standard.outOfSample);
  if (options_.walkForward > 0 && !r.windows.empty()) {
    text += row(QStringLiteral("<b>ウォークフォワード</b>"), r.walkForward);
    text += row(QStringLiteral("<b>標準・同じ週</b>"), r.walkStandard);
  }
  text += QStringLiteral("</table>");
  if (options_.walkForward > 0) {
    text += r.windows.empty()
                ? QStringLiteral("<br>週が足りず、ウォークフォワードの窓がありません。")
                : QStringLiteral("<br>直前%1週のうち、取引が適用の週に掛からない古い%2週で選び、<br>次の13週に適用、%3窓：%4")
                      .arg(options_.walkForward)
                      .arg(r.windows.front().trainTo - r.windows.front().trainFrom + 1)
                      .arg(r.windows.size())
                      .arg(Period(r.windows.front().testFrom, r.windows.back().testTo));
  }
  figures_->setText(text);
}

}  // namespace quelbo
