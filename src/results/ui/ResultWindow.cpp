/*
 * A window for one screening kind's result list. Both variants share the code and differ in the
 * sizes, colours, advice text and button positions of a static Design; the kind chosen at
 * construction picks the result file and caption. Loading shows the window, reads the file into
 * the list, fills the read columns of every row and, when the list computes, fills the computed
 * columns row by row under a wait window, reporting any file problem last. A double click opens or
 * reuses one StockChartWindow placed clear of the list; the print and fund buttons call optional
 * callbacks.
 */
#include "results/ui/ResultWindow.h"

#include <QApplication>
#include <QScreen>

#include "data/DataError.h"
#include "data/SharedState.h"
#include "mainwindow/DataProblem.h"
#include "mainwindow/WaitWindow.h"
#include "platform/AppSetup.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/Units.h"
#include "screening/ResultFile.h"
#include "results/ui/StockChartWindow.h"

namespace quelbo {

using platform::FromCp932;

namespace {

// One variant's layout in twips: window size, label2's fixed size, both buttons' left edges and
// the grid's top, plus the window's and grid's colours.
struct Design {
  int width, height;
  QColor back;
  int label2Width, label2Height;  // 0: sized to its text
  QString advice;
  int printLeft, fundLeft;
  int gridTop;
  QColor fixed, selection, beyond;
};

const Design& DesignOf(ResultWindow::Variant v) {
  static const Design frmResult{8640,
                                4950,
                                QColor(0, 192, 192),
                                0,
                                0,
                                QStringLiteral("売値より１０％以上、上昇したら買い戻す事"),
                                6240,
                                7320,
                                600,
                                QColor(128, 128, 255),
                                QColor(0, 0, 64),
                                QColor(0, 128, 128)};
  static const Design frmResult2{8610,
                                 5040,
                                 QColor(0, 64, 0),
                                 3405,
                                 435,
                                 QStringLiteral("いずれ空売り対象銘柄になる筈です。引き続き追跡してみましょう。"),
                                 6000,
                                 7200,
                                 840,
                                 QColor(192, 255, 192),
                                 QColor(0, 64, 0),
                                 QColor(0, 128, 0)};
  // ShortSearch gets the first design; every other variant gets the second.
  return v == ResultWindow::Variant::ShortSearch ? frmResult : frmResult2;
}

QString FileName(ScreeningKind kind) { return QString::fromLatin1(ResultFileName(kind)); }

ResultWindow::Variant VariantOf(ScreeningKind kind) {
  // Only HighZone has its own variant; both short searches share ShortSearch.
  return kind == ScreeningKind::HighZone ? ResultWindow::Variant::HighZone : ResultWindow::Variant::ShortSearch;
}

ScreeningKind KindOf(ResultWindow::Variant variant, const SharedState& state) {
  if (variant == ResultWindow::Variant::HighZone) return ScreeningKind::HighZone;
  // A ShortSearch window follows the shared SearchKind: ShortSearch2 when that is set,
  // ShortSearch1 for any other value.
  return state.SearchKind == ScreeningKind::ShortSearch2 ? ScreeningKind::ShortSearch2 : ScreeningKind::ShortSearch1;
}

QString CaptionOf(ScreeningKind kind) { return QString::fromUtf8(ScreeningCaption(kind)) + QStringLiteral("結果"); }

}  // namespace

ResultWindow::ResultWindow(Variant variant, SharedState& state, platform::Dialogs& dialogs, QWidget* parent)
    : ResultWindow(KindOf(variant, state), state, dialogs, parent) {}

ResultWindow::ResultWindow(ScreeningKind kind, SharedState& state, platform::Dialogs& dialogs, QWidget* parent)
    : Form(CaptionOf(kind), DesignOf(VariantOf(kind)).width, DesignOf(VariantOf(kind)).height,
           DesignOf(VariantOf(kind)).back, parent),
      variant_(VariantOf(kind)),
      state_(state),
      dialogs_(dialogs),
      kind_(kind) {
  const Design& d = DesignOf(variant_);
  setObjectName(variant_ == Variant::ShortSearch ? QStringLiteral("frmResult") : QStringLiteral("frmResult2"));
  // Deleted when closed; the destructor then deletes the chart window as well.
  setAttribute(Qt::WA_DeleteOnClose);
  setEscapeCloses();
  setFont(platform::GothicFont(9.75));
  // Kept for onResize, which lays the grid out from this top.
  gridTopTwips_ = d.gridTop;

  label1_ = new platform::Label(QString(), this);
  label1_->setBackColor(QColor(255, 255, 192));
  label1_->setForeColor(Qt::black);
  place(label1_, 120, 120, 2000, 240);
  label1_->setAutoSize(true);

  label2_ = new platform::Label(d.advice, this);
  label2_->setBackColor(Qt::white);
  label2_->setForeColor(Qt::black);
  if (d.label2Width == 0) {
    place(label2_, 120, 360, 2000, 240);
    label2_->setAutoSize(true);
  } else {
    label2_->setWordWrap(true);
    place(label2_, 120, 360, d.label2Width, d.label2Height);
  }

  // Each index i is cast to Button in the click handler, so this table's order has to follow the
  // order of Button's values.
  const struct {
    const char* caption;
    int left;
    QColor color;
    const char* tip;
  } buttons[2] = {
      {"印刷", d.printLeft, QColor(192, 192, 255), "表示結果を印刷します。"},
      {"ファンド", d.fundLeft, QColor(255, 128, 128), "マイ・ファンドへ登録します。"},
  };
  for (int i = 0; i < 2; ++i) {
    auto* b = new platform::CommandButton(QString::fromUtf8(buttons[i].caption), this);
    b->setBackColor(buttons[i].color);
    b->setToolTip(QString::fromUtf8(buttons[i].tip));
    place(b, buttons[i].left, 0, 975, 375);
    connect(b, &QPushButton::clicked, this, [this, i] { ButtonClick(static_cast<Button>(i)); });
    command1_[static_cast<size_t>(i)] = b;
  }

  grid_ = new platform::Grid(this);
  grid_->setFont(platform::GothicFont(9.75));
  grid_->setFormatString(QString::fromUtf8(kResultGridFormat));
  // Only the header row until a file has been loaded.
  grid_->setRows(1);
  grid_->setBackColorFixed(d.fixed);
  grid_->setBackColorSel(d.selection);
  grid_->setBackColorBkg(d.beyond);
  grid_->setGridColor(QColor(192, 192, 192));
  grid_->setGridColorFixed(Qt::black);
  grid_->setToolTip(QStringLiteral("ダブルクリックすると選択されている銘柄のチャートを表示します。"));
  place(grid_, 120, d.gridTop, 8175, 4095);
  connect(grid_, &platform::Grid::rowDoubleClicked, this, &ResultWindow::GridDblClick);
  // The buttons, the title and a few rows stay in sight however small the window is made.
  setMinimumSize(platform::Px(d.fundLeft + 975 + 120), platform::Px(d.gridTop) + 6 * 18);
}

// The chart window is deleted together with its list, even while it is still open.
ResultWindow::~ResultWindow() { delete chart_.data(); }

StockChartWindow* ResultWindow::chartWindow() const { return chart_.data(); }

void ResultWindow::onLoad() { ShowResultFile(); }

void ResultWindow::ShowResultFile() {
  // Shown and repainted first, so the window is in sight while the file is read and the rows are
  // computed.
  show();
  grid_->setFocus(Qt::OtherFocusReason);
  repaint();

  std::optional<ResultFileError> error;
  try {
    // File problems come back as a value and are reported once the readable rows are shown; a
    // DataError ends loading here with just the header row.
    error = list_.Load(state_, kind_);
  } catch (const DataError& e) {
    // Without the weekly calendar nothing can be computed: say which file, show an empty list.
    grid_->setRows(1);
    dialogs_.message(this, DataProblemText(e), DataProblemTitle(), platform::MessageIcon::Warning);
    return;
  }

  // Made with another profile than 標準: the title (and so the printout) names it, whichever
  // profile is active now.
  const QString profile =
      list_.profileName().empty() ? QString() : QStringLiteral("　設定：") + FromCp932(list_.profileName());
  // The profile is added to the label only when there is a title, but the window title always gets
  // it.
  label1_->setCaption(FromCp932(list_.title()) + (list_.title().empty() ? QString() : profile));
  setWindowTitle(CaptionOf(kind_) + profile);
  grid_->setRows(list_.rows());
  // First the columns read from the file, from the number to the close, for every data row.
  for (int r = grid_->fixedRows(); r < list_.rows(); ++r) ShowGridRow(r, ResultList::kNumber, ResultList::kClose);

  if (list_.fileRead()) {
    WaitWindow wait(this);
    wait.ShowNow();
    // Then the computed columns, from the lowest to the weeks, one row at a time; the grid is
    // refreshed after each row so the list fills in while the wait window shows.
    if (list_.computes()) {
      for (int r = grid_->fixedRows(); r < list_.rows(); ++r) {
        list_.ComputeRow(state_, r);
        ShowGridRow(r, ResultList::kLowest, ResultList::kWeeks);
        grid_->refresh();
      }
    }
    wait.unload();
  }

  // Reported last, after every row that could be read is on screen.
  if (error) dialogs_.message(this, FileProblemText(*error), windowTitle(), platform::MessageIcon::Warning);
}

void ResultWindow::ShowGridRow(int row, int firstCol, int lastCol) {
  for (int c = firstCol; c <= lastCol; ++c) grid_->setTextMatrix(row, c, FromCp932(list_.cell(row, c)));
}

QString ResultWindow::FileProblemText(const ResultFileError& error) const {
  const QString file = FileName(kind_);
  const QString path = FromCp932(error.path());
  // Rows read: the list's row count less the header row.
  const int read = list_.rows() - 1;
  switch (error.kind()) {
    case ResultFileError::Kind::Missing:
      return QStringLiteral("結果ファイル「%1」がありません。\nこの検索をまだ実行していないようです。\n"
                            "検索を実行してから開いて下さい。\n\n%2")
          .arg(file, path);
    case ResultFileError::Kind::Short:
      return QStringLiteral("結果ファイル「%1」には合格銘柄数 %2 とありますが、\n"
                            "銘柄の行は %3 行しかありません。\n"
                            "読めた %3 銘柄を表示します。\n\n%4")
          .arg(file)
          .arg(list_.count())
          .arg(read)
          .arg(path);
    case ResultFileError::Kind::Unreadable:
      return QStringLiteral("結果ファイル「%1」を読めません。\n\n%2").arg(file, QString::fromUtf8(error.what()));
    case ResultFileError::Kind::Malformed:
      // Malformed goes on to the checks below: an unread first line gets its own text, otherwise
      // some later lines were skipped.
      break;
  }
  if (!list_.fileRead())
    return QStringLiteral("結果ファイル「%1」の１行目（検索日と合格銘柄数）が読めません。\n\n%2").arg(file, path);
  return QStringLiteral("結果ファイル「%1」に読めない行があります。\n読めた %2 銘柄を表示します。\n\n%3")
      .arg(file)
      .arg(read)
      .arg(path);
}

void ResultWindow::onResize() {
  // Only the grid follows the window's size, keeping its top at gridTop twips; a zero height is
  // skipped.
  if (height() <= 0) return;
  const int top = platform::Px(gridTopTwips_);
  grid_->setGeometry(0, top, width(), std::max(0, height() - top));
}

void ResultWindow::onUnload() {
  // Closing the list also closes its chart.
  if (chart_) chart_->close();
}

void ResultWindow::ButtonClick(Button button) {
  // Both callbacks are optional; while one is unset, its button does nothing.
  if (button == Button::Print && onPrint) onPrint(*this);
  if (button == Button::Fund && onFund) onFund(*this);
}

void ResultWindow::GridDblClick() {
  // A list with only the header row opens no chart.
  if (grid_->rows() <= grid_->fixedRows()) return;
  // An open chart is reused: restored if minimised, moved to the current row, and moved away only
  // when it covers the selected row.
  if (chart_) {
    if (chart_->isMinimized()) chart_->showNormal();
    chart_->ShowRow(grid_->row());
    if (chart_->frameGeometry().intersects(selectedRowOnScreen())) PlaceChart();
    chart_->raise();
    chart_->activateWindow();
    return;
  }
  chart_ = new StockChartWindow(variant_, state_, dialogs_, *this);
  // A new chart is loaded one cascade step from this window and then placed before it is shown.
  chart_->load(platform::CascadeFrom(*this, 1));
  PlaceChart();
  chart_->show();
}

QRect ResultWindow::selectedRowOnScreen() const {
  const int row = grid_->row();
  // No row selected, or a fixed row: an empty rect, which PlaceChart treats as no row to keep
  // clear of.
  if (row < grid_->fixedRows()) return {};
  QRect r = grid_->cellRect(row, 0);
  if (r.isEmpty()) return {};
  // The whole row, also where the columns run past the grid's right edge.
  r.setLeft(0);
  r.setRight(grid_->width() - 1);
  return QRect(grid_->mapToGlobal(r.topLeft()), r.size());
}

void ResultWindow::PlaceChart() {
  const QScreen* screen = this->screen();
  if (!chart_ || !screen) return;
  const QRect available = screen->availableGeometry();
  const QSize size = chart_->outerSize();
  // First a spot clear of the whole list window; if none fits the available screen area, one clear
  // of just the selected row; if neither fits, the chart stays where it is.
  std::optional<QPoint> at = platform::PlaceClearOf(size, frameGeometry(), available);
  const QRect row = selectedRowOnScreen();
  if (!at && !row.isEmpty()) at = platform::PlaceClearOf(size, row, available);
  if (at) chart_->move(*at);
}

}  // namespace quelbo
