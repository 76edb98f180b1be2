/*
 * Runs a whole screening inside a small window's load and reports each step on three labels.
 * RunScreeningWindow creates the window, loads it, and onLoad first maps the window on screen,
 * then calls RunScreening with the window itself as the progress listener. The ScreeningProgress
 * callbacks set a label and repaint it at once, because the run holds the event loop. The outcome,
 * or the DataError that stopped the run, is kept on the window and copied out before unload. Any
 * problem is shown as a message box only after the window has gone.
 */
#include "screening/ui/ScreeningProgressWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWindow>
#include <filesystem>

#include "data/SharedState.h"
#include "platform/AppSetup.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Units.h"

namespace quelbo {

namespace {

// The look of one kind's window; the size is in the units the Form constructor takes.
struct Design {
  const char* caption;
  int widthTwips, heightTwips;
  QColor formColor, labelColor;
  QFont formFont, labelFont;
};

// Each design is built once on first use; HighZone, and any value outside the enum, gets the
// high-zone design.
const Design& DesignOf(ScreeningKind kind) {
  static const Design search1{"空売り検索①実行中", 5295, 1275, QColor(192, 192, 255), QColor(192, 255, 255),
                              platform::GothicFont(9.75), platform::GothicFont(9.75)};
  static const Design search2{"空売り検索②実行中", 5295, 1245, QColor(192, 255, 255), QColor(192, 192, 255),
                              platform::GothicFont(9.75), platform::GothicFont(9.75)};
  static const Design highZone{"高値圏にある空売り候補銘柄選定中", 5340, 1215, QColor(0, 128, 0),
                               QColor(192, 255, 192), platform::GothicFont(9), platform::PGothicFont(9)};
  switch (kind) {
    case ScreeningKind::ShortSearch1: return search1;
    case ScreeningKind::ShortSearch2: return search2;
    case ScreeningKind::HighZone: break;
  }
  return highZone;
}

constexpr int kLabelLeft = 120, kLabelWidth = 5055, kLabelHeight = 255;
// The three labels stack 360 units apart at the same left and size: date, stock in test, last
// passing stock.
constexpr int kLabelTops[3] = {120, 480, 840};
const char* const kLabelTexts[3] = {"日付", "進行中銘柄", "合格銘柄"};

// How long the first showing may wait for the window system before the run starts regardless.
constexpr int kMapWaitMs = 500;

}  // namespace

// DesignOf is called once per field because the base class is built before any member or local
// could hold the reference.
ScreeningProgressWindow::ScreeningProgressWindow(SharedState& state, ScreeningKind kind, QWidget* parent)
    : Form(QString::fromUtf8(DesignOf(kind).caption), DesignOf(kind).widthTwips, DesignOf(kind).heightTwips,
           DesignOf(kind).formColor, parent),
      state_(state),
      kind_(kind) {
  const Design& design = DesignOf(kind);
  // A run with another profile than 標準 says so, so that no list is taken for the standard one.
  if (!state.ProfileName.empty())
    setWindowTitle(windowTitle() + QStringLiteral("（設定：%1）").arg(platform::FromCp932(state.ProfileName)));
  // Takes an ASCII profile name as well, because FromCp932 converts the stored bytes.
  setNoMaximize();
  setFont(design.formFont);
  for (size_t i = 0; i < label1_.size(); ++i) {
    auto* label = new platform::Label(QString::fromUtf8(kLabelTexts[i]), this);
    label->setFont(design.labelFont);
    label->setBackColor(design.labelColor);
    place(label, kLabelLeft, kLabelTops[i], kLabelWidth, kLabelHeight);
    label1_[i] = label;
  }
  // The designed height leaves the last line under the title bar: make room for all three, with
  // the same margin below as at the left.
  const int needed = label1_[2]->geometry().bottom() + 1 + platform::Px(kLabelLeft);
  resize(width(), std::max(height(), needed));
}

void ScreeningProgressWindow::ShowBeforeRun() {
  show();
  // The run never returns to the event loop, so a window the window system has not mapped yet
  // would stay blank until the run is over. Only this once, and never with user input.
  QElapsedTimer waited;
  waited.start();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // The wait ends once the window is exposed, when it has no native handle, or after kMapWaitMs,
  // whichever comes first; input events stay queued throughout.
  while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < kMapWaitMs) {
    QThread::msleep(5);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  // Paints the labels once synchronously before the run starts to block the event loop.
  repaint();
}

void ScreeningProgressWindow::onLoad() {
  // Both are cleared so that a second load never reports the outcome of an earlier run.
  result_.reset();
  problem_.reset();
  ShowBeforeRun();
  try {
    // Only DataError is caught here; any other exception leaves onLoad with result_ and problem_
    // both empty.
    result_ = RunScreening(state_, kind_, this);
  } catch (const DataError& e) {
    problem_ = e;
  }
}

void ScreeningProgressWindow::RunStarted(int32_t runDate) {
  // repaint, not update: a queued update would wait until the run returns to the event loop.
  label1_[0]->setCaption(QString::fromStdString(SlashDateText(runDate)));
  label1_[0]->repaint();
}

void ScreeningProgressWindow::Testing(int counter, float code, const std::string& name) {
  // The counter counts every code read, skipped ones too, so it can jump ahead between two calls.
  label1_[1]->setCaption(platform::FromCp932(ProgressLabelText(counter, code, name)));
  label1_[1]->repaint();
}

// This label keeps the last stock that passed until the next one replaces it.
void ScreeningProgressWindow::Passed(int count, float code, const std::string& name) {
  label1_[2]->setCaption(platform::FromCp932(ProgressLabelText(count, code, name)));
  label1_[2]->repaint();
}

// Repaints the whole window after every code, skipped ones included, so the frame stays drawn
// during long runs.
void ScreeningProgressWindow::CodeDone(int) { repaint(); }

std::optional<ScreeningResult> RunScreeningWindow(SharedState& state, platform::Dialogs& dialogs,
                                                  ScreeningKind kind, QWidget* owner) {
  std::optional<ScreeningResult> result;
  std::optional<DataError> problem;
  {
    // The window lives only in this block, so it is destroyed before any warning is shown.
    std::unique_ptr<ScreeningProgressWindow> window = std::make_unique<ScreeningProgressWindow>(state, kind, owner);
    window->load();
    // Copied out before unload so that nothing is read from the window after it has been unloaded.
    result = window->result();
    problem = window->problem();
    window->unload();
  }
  // On a problem result is empty, and the caller sees nullopt after the message closes.
  if (problem) {
    dialogs.message(owner, ScreeningProblemText(kind, *problem), ScreeningProblemTitle(kind),
                    platform::MessageIcon::Warning);
  }
  return result;
}

QString ScreeningProblemTitle(ScreeningKind kind) {
  return QString::fromUtf8(ScreeningCaption(kind)) + QStringLiteral("：検索できません");
}

// Picks the advice from the failing file's name alone. A DataError for ".../Velkors.csv" during
// ShortSearch1 gets the cannot-write text, one for KARAURI.TBL the code-list text, and any other
// name the generic cannot-read text.
QString ScreeningProblemText(ScreeningKind kind, const DataError& error) {
  const std::string name = std::filesystem::path(error.path()).filename().string();
  const QString file = QString::fromStdString(name);
  QString advice;
  if (name == ResultFileName(kind)) {
    advice = QStringLiteral(
                 "結果ファイル「%1」に書き込めません。\n"
                 "価格データベースのフォルダに書き込めるか、そのファイルを他のプログラムが開いていないかを"
                 "確かめて下さい。\n前回の結果ファイルはそのまま残っています。")
                 .arg(file);
  } else if (name == "KARAURI.TBL") {
    advice = QStringLiteral(
        "空売り対象銘柄の一覧「KARAURI.TBL」を読めません。\n"
        "価格データベースのフォルダに「KARAURI.TBL」があり、銘柄コードだけが書かれているかを"
        "確かめて下さい。\n結果ファイルは変わっていません。");
  } else {
    advice = QStringLiteral("価格データベースのファイル「%1」を読めません。\n結果ファイルは変わっていません。")
                 .arg(file);
  }
  // Every text ends with the full path and the error's own detail, whichever branch was chosen.
  return advice + QStringLiteral("\n\nファイル：%1\n詳細：%2")
                      .arg(QString::fromStdString(error.path()), QString::fromUtf8(error.what()));
}

}  // namespace quelbo
