/*
 * Shows weekly watch rows in a grid. Recompute loads the market afresh, builds rows for every
 * screening over the exit rule's horizon, sorts them into rows_, and stores the exit rule in
 * exit_. fill copies the rows that pass the two filters into shown_ and writes them to the grid.
 * openChart maps the grid's current row back to shown_ and shows that stock in a chart window it
 * keeps between double-clicks. The constructor never calls Recompute, so the grid stays empty
 * until Recompute is called.
 */
#include "watch/ui/WatchWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "backtest/ui/CandidateChartWindow.h"
#include "data/SharedState.h"
#include "indicators/MarketState.h"
#include "platform/AppSetup.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"

namespace quelbo {

namespace {

// Used both as the window title and as the title of the failure message.
constexpr const char* kCaption = "候補の経過";

}  // namespace

WatchWindow::WatchWindow(SharedState& state, platform::Dialogs& dialogs, std::function<BacktestSettings()> settings,
                         QWidget* parent)
    : Form(QString::fromUtf8(kCaption), 18000, 9000, QColor(192, 192, 192), parent),
      state_(state),
      dialogs_(dialogs),
      settings_(std::move(settings)) {
  setEscapeCloses();
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  kindFilter_ = new QComboBox(this);
  kindFilter_->addItem(QStringLiteral("すべての検索"));
  // fill reads combo index i as the kind whose enum value is i, so this list, after "all" at index
  // 0, must keep that correspondence.
  for (ScreeningKind kind : AllScreeningKinds()) kindFilter_->addItem(QString::fromUtf8(ScreeningCaption(kind)));
  statusFilter_ = new QComboBox(this);
  statusFilter_->addItem(QStringLiteral("すべての状況"));
  // Listed in enum order, so fill can map combo index i to WatchStatus value i - 1.
  for (WatchStatus s : {WatchStatus::Open, WatchStatus::Reached, WatchStatus::Stopped})
    statusFilter_->addItem(QString::fromUtf8(WatchStatusText(s)));
  count_ = new QLabel(this);
  auto* recompute = new QPushButton(QStringLiteral("再計算"), this);
  bar->addWidget(new QLabel(QStringLiteral("検索："), this));
  bar->addWidget(kindFilter_);
  bar->addWidget(new QLabel(QStringLiteral("状況："), this));
  bar->addWidget(statusFilter_);
  bar->addWidget(count_, 1);
  bar->addWidget(recompute);
  layout->addLayout(bar);
  grid_ = new platform::Grid(this);
  grid_->setFont(platform::GothicFont(9));
  layout->addWidget(grid_, 1);

  // A filter change only refilters rows_; nothing is reloaded.
  connect(kindFilter_, &QComboBox::currentIndexChanged, this, [this] { fill(); });
  connect(statusFilter_, &QComboBox::currentIndexChanged, this, [this] { fill(); });
  connect(recompute, &QPushButton::clicked, this, [this] { Recompute(); });
  connect(grid_, &platform::Grid::rowDoubleClicked, this, [this] { openChart(); });
}

// The chart is created without a parent, so this window deletes it; the QPointer is null if the
// chart is already gone, and deleting null does nothing.
WatchWindow::~WatchWindow() { delete chart_.data(); }

void WatchWindow::Recompute() {
  // Cleared first so that a failure leaves an empty grid, not rows computed with an earlier rule.
  rows_.clear();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    // Only WorkDir is copied into a local state, so loading never alters the other fields of the
    // shared state.
    SharedState market;
    market.WorkDir = state_.WorkDir;
    LoadMarketState(market);
    const Backtest bt = Backtest::Load(market);
    // With no settings callback, the default thresholds and exit rule apply.
    const BacktestSettings settings = settings_ ? settings_() : BacktestSettings{};
    exit_ = settings.exit;
    rows_ = WatchCandidates(bt, settings, AllScreeningKinds(), 0);
    SortWatchRows(rows_);
  } catch (const std::exception& e) {
    // The cursor is restored and the emptied grid drawn before the modal message appears.
    QApplication::restoreOverrideCursor();
    fill();
    dialogs_.message(this, QStringLiteral("候補の経過を計算できませんでした。\n") + QString::fromStdString(e.what()),
                     QString::fromUtf8(kCaption), platform::MessageIcon::Warning);
    return;
  }
  QApplication::restoreOverrideCursor();
  fill();
}

void WatchWindow::fill() {
  // For example, kind index 2 keeps rows whose kind value is 2, and status index 3 keeps Stopped
  // rows (value 2).
  const int kind = kindFilter_->currentIndex();    // 0: all, else the kind's number
  const int status = statusFilter_->currentIndex();  // 0: all, else 1 + WatchStatus
  shown_.clear();
  for (const WatchRow& r : rows_)
    if ((kind == 0 || static_cast<int>(r.kind) == kind) && (status == 0 || static_cast<int>(r.status) == status - 1))
      shown_.push_back(r);
  // Row 0 of the table holds the headings, so table row r is grid row r and shown_[r - 1].
  const TextTable table = WatchRowsTable(shown_);
  QStringList header;
  for (const std::string& h : table[0]) header << QString::fromStdString(h);
  grid_->setFormatString(header.join(QLatin1Char('|')));
  grid_->setRows(static_cast<int>(table.size()));
  for (size_t r = 1; r < table.size(); ++r)
    for (size_t c = 0; c < table[r].size(); ++c)
      grid_->setTextMatrix(static_cast<int>(r), static_cast<int>(c), QString::fromStdString(table[r][c]));
  grid_->setRow(1);
  int open = 0;
  for (const WatchRow& r : shown_) open += r.status == WatchStatus::Open;
  // For example, 12 shown rows with 5 open read "12 銘柄（継続中 5）".
  count_->setText(QStringLiteral("%1 銘柄（継続中 %2）").arg(shown_.size()).arg(open));
}

void WatchWindow::openChart() {
  const int row = grid_->row();
  // Grid row 0 is the heading row, and any row past the shown rows is ignored.
  if (row < 1 || row > static_cast<int>(shown_.size())) return;
  const WatchRow& r = shown_[static_cast<size_t>(row - 1)];
  // The chart's caption names its screening: another screening's row gets a chart of its own.
  if (chart_ && chartKind_ != r.kind) delete chart_.data();
  // A chart of the same screening is reused, so only its candidate changes and its position stays.
  if (!chart_) {
    chart_ = new CandidateChartWindow(r.kind, state_, dialogs_);
    chartKind_ = r.kind;
    chart_->ShowCandidate(static_cast<int16_t>(r.code), r.slot, exit_);
    // A new chart is placed one cascade step from this window.
    chart_->load(platform::CascadeFrom(*this, 1));
    chart_->show();
  } else {
    chart_->ShowCandidate(static_cast<int16_t>(r.code), r.slot, exit_);
  }
  // After the double-click has ended: its release would bring this window back on top.
  QTimer::singleShot(200, chart_.data(), [chart = chart_.data()] {
    // The timer's context is the chart, so if the chart is destroyed within the 200 ms the lambda
    // never runs.
    chart->raise();
    chart->activateWindow();
  });
}

}  // namespace quelbo
