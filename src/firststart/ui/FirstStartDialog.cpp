/*
 * Builds and runs the window shown when the working folder's check finds a problem, and offers
 * roads to a usable price database: a generated demo, an existing database folder, a CSV import or
 * a price fetch, the last two only through optional hooks. Every road that succeeds ends in
 * ContinueIn, which stores the chosen folder in the shared state's WorkDir and accepts.
 * EnsureDatabase loops: it checks state.WorkDir, returns with DataRoot set once the check passes,
 * and otherwise shows a fresh dialog with the current reason, so a road that leaves a broken
 * folder is caught on the next pass. The demo is written on a worker thread while busy_ keeps the
 * dialog from being closed.
 */
#include "firststart/ui/FirstStartDialog.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>

#include "data/DataError.h"
#include "data/DataStore.h"
#include "data/DriverFile.h"
#include "data/SharedState.h"
#include "data/VectorState.h"
#include "platform/Dialogs.h"

namespace quelbo {

namespace fs = std::filesystem;

namespace {

// Paths pass to and from Qt strings through QFile's local 8-bit encoding, the same one Native uses
// in reverse, so a path chosen in the dialog and shown back reads the same.
QString Shown(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.string())); }

fs::path Native(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

QString DefaultDemoFolder() { return QDir::homePath() + QStringLiteral("/Quelbo"); }

QLabel* Explanation(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Empty for None, so a check with no problem leaves the red label blank; the return after the
// switch covers values outside the enum. NoDatabaseFolder names check.path rather than the working
// folder, since the fault lies in the folder "driver" points to.
QString FirstStartDialog::ReasonText(const WorkDirCheck& check, const fs::path& workDir) {
  const QString detail = QString::fromStdString(check.detail);
  switch (check.problem) {
    case WorkDirProblem::None:
      return {};
    case WorkDirProblem::NoDriver:
      return QStringLiteral("作業フォルダ（%1）には、価格データベースを指す「driver」がまだありません。")
          .arg(Shown(workDir));
    case WorkDirProblem::DriverUnreadable:
      return QStringLiteral("作業フォルダ（%1）の「driver」を読めません。\n詳細：%2").arg(Shown(workDir), detail);
    case WorkDirProblem::NoDatabaseFolder:
      return QStringLiteral(
                 "「driver」が指す価格データベースのフォルダ「%1」がありません。"
                 "フォルダを移したか、そのドライブがつながっていない可能性があります。")
          .arg(QFile::decodeName(QByteArray::fromStdString(check.path)));
    case WorkDirProblem::NoCalendar:
      return QStringLiteral("「driver」が指す価格データベースの週足カレンダーを読めません。\n詳細：%1").arg(detail);
  }
  return {};
}

FirstStartDialog::FirstStartDialog(SharedState& state, platform::Dialogs& dialogs, const WorkDirCheck& check,
                                   FirstStartHooks hooks, QWidget* parent)
    : QDialog(parent), state_(state), dialogs_(dialogs), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("frmFirstStart"));
  setWindowTitle(QStringLiteral("Quelbo：はじめに"));
  setMinimumWidth(620);

  auto* page = new QVBoxLayout(this);
  page->setSpacing(10);

  // The label is kept as a member because TakeRoad rewrites it when a hook's database still fails
  // the check.
  reason_ = new QLabel(ReasonText(check, state_.WorkDir), this);
  reason_->setWordWrap(true);
  reason_->setStyleSheet(QStringLiteral("color: rgb(176, 0, 0); font-weight: bold;"));
  reason_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  page->addWidget(reason_);
  page->addWidget(Explanation(
      QStringLiteral("Quelbo は価格データベースを読んで週足チャートを描き、空売り候補を検索します。"
                     "次のどれかを選んで下さい。"),
      this));

  auto* choices = new QGridLayout();
  choices->setHorizontalSpacing(14);
  choices->setVerticalSpacing(12);
  choices->setColumnStretch(1, 1);

  demoButton_ = new QPushButton(QStringLiteral("デモデータベースを作る"), this);
  auto* demoBox = new QVBoxLayout();
  demoBox->addWidget(Explanation(
      QStringLiteral("練習用の架空の株価（%1銘柄、日足・週足・月足各300本）を作り、そのフォルダで始めます。")
          .arg(hooks_.demoOptions.stocks),
      this));
  auto* demoRow = new QHBoxLayout();
  auto* demoCaption = new QLabel(QStringLiteral("作成先："), this);
  demoFolder_ = new QLineEdit(hooks_.demoFolder.isEmpty() ? DefaultDemoFolder() : hooks_.demoFolder, this);
  demoCaption->setBuddy(demoFolder_);
  browseButton_ = new QPushButton(QStringLiteral("参照…"), this);
  demoRow->addWidget(demoCaption);
  demoRow->addWidget(demoFolder_, 1);
  demoRow->addWidget(browseButton_);
  demoBox->addLayout(demoRow);
  choices->addWidget(demoButton_, 0, 0, Qt::AlignTop);
  choices->addLayout(demoBox, 0, 1);

  folderButton_ = new QPushButton(QStringLiteral("データベースのフォルダを選ぶ…"), this);
  choices->addWidget(folderButton_, 1, 0, Qt::AlignTop);
  choices->addWidget(Explanation(QStringLiteral("今ある価格データベース（週足カレンダー「date.wek」のあるフォルダ）を"
                                                "選ぶと、作業フォルダにそれを指す「driver」を書きます。"),
                                 this),
                     1, 1);

  importButton_ = new QPushButton(QStringLiteral("CSVファイルを取り込む…"), this);
  choices->addWidget(importButton_, 2, 0, Qt::AlignTop);
  choices->addWidget(
      Explanation(QStringLiteral("日足の株価のCSVファイルから、作業フォルダに価格データベースを作ります。"), this), 2, 1);
  // Without an import hook the button is disabled and a tooltip says why; the fetch button below
  // is only disabled.
  if (!hooks_.importCsv) {
    importButton_->setEnabled(false);
    importButton_->setToolTip(QStringLiteral("この版ではまだ使えません。"));
  }

  fetchButton_ = new QPushButton(QStringLiteral("J-Quantsから取得…"), this);
  choices->addWidget(fetchButton_, 3, 0, Qt::AlignTop);
  choices->addWidget(Explanation(QStringLiteral("J-Quants（日本取引所グループのデータサービス）のAPIキーで日足の株価を"
                                                "取得し、作業フォルダに価格データベースを作ります。"),
                                 this),
                     3, 1);
  fetchButton_->setEnabled(static_cast<bool>(hooks_.fetchPrices));
  page->addLayout(choices);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  page->addWidget(line);

  auto* bottom = new QHBoxLayout();
  auto* where = new QLabel(QStringLiteral("作業フォルダ：%1").arg(Shown(state_.WorkDir)), this);
  where->setTextInteractionFlags(Qt::TextSelectableByMouse);
  bottom->addWidget(where, 1);
  quitButton_ = new QPushButton(QStringLiteral("終了"), this);
  bottom->addWidget(quitButton_);
  page->addLayout(bottom);

  connect(demoButton_, &QPushButton::clicked, this, &FirstStartDialog::MakeDemo);
  connect(browseButton_, &QPushButton::clicked, this, &FirstStartDialog::BrowseDemoFolder);
  connect(folderButton_, &QPushButton::clicked, this, &FirstStartDialog::ChooseDatabaseFolder);
  connect(importButton_, &QPushButton::clicked, this, &FirstStartDialog::ImportCsv);
  connect(fetchButton_, &QPushButton::clicked, this, &FirstStartDialog::FetchPrices);
  // Quit goes through the reject override, which does nothing while a demo is being written.
  connect(quitButton_, &QPushButton::clicked, this, &QDialog::reject);

  // Enter makes the demo, the road that leads to a chart at once.
  demoButton_->setDefault(true);
  demoButton_->setFocus();
}

QString FirstStartDialog::reasonText() const { return reason_->text(); }

// Escape, the window's close button and Quit all arrive here; while busy_ is set the call is
// ignored and the dialog stays open.
void FirstStartDialog::reject() {
  if (!busy_) QDialog::reject();
}

// A set chooseFolder hook answers in place of the system folder dialog; both give an empty string
// on cancel.
QString FirstStartDialog::AskFolder(const QString& title, const QString& start) {
  if (hooks_.chooseFolder) return hooks_.chooseFolder(this, title, start);
  return QFileDialog::getExistingDirectory(this, title, start);
}

void FirstStartDialog::BrowseDemoFolder() {
  const QString dir = AskFolder(QStringLiteral("デモデータベースの作成先"), demoFolder_->text());
  // Cancel leaves the field as typed.
  if (!dir.isEmpty()) demoFolder_->setText(dir);
  demoButton_->setFocus();
}

// The progress window has no cancel button and a range of 0..100; returns empty on success,
// otherwise the text of the exception the generator threw.
QString FirstStartDialog::WriteDemo(const fs::path& dir) {
  QProgressDialog progress(QStringLiteral("デモデータベースを作成しています…"), QString(), 0, 100, this);
  progress.setWindowTitle(QStringLiteral("Quelbo"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  progress.setCancelButton(nullptr);
  progress.show();

  progress.setValue(0);

  // Posted from the generator's threads, which may report out of order.
  std::atomic<int> posted{-1};
  // Runs on generator threads and only posts to the GUI thread; e.g. done 3 of total 8 gives
  // 100*3/8 = 37. Because reports may arrive out of order, the queued call keeps the larger of the
  // bar's value and the new one, so the bar never moves back.
  const demo::DemoProgress report = [&progress, &posted](int done, int total) {
    const int percent = total > 0 ? 100 * done / total : 0;
    if (posted.exchange(percent) == percent) return;
    QMetaObject::invokeMethod(
        &progress, [&progress, percent] { progress.setValue(std::max(progress.value(), percent)); },
        Qt::QueuedConnection);
  };
  std::exception_ptr failure;
  busy_ = true;
  QEventLoop wait;
  // The lambda captures dir, report and failure by reference; worker->wait() below joins the
  // thread before these locals go out of scope. An exception is caught on the thread and carried
  // back in failure so it can become a message on the GUI thread.
  QThread* worker = QThread::create([&] {
    ClearUpperVectorState();
    try {
      demo::WriteDemoDatabase(dir, hooks_.demoOptions, hooks_.demoPictures, {}, report);
    } catch (...) {
      failure = std::current_exception();
    }
  });
  connect(worker, &QThread::finished, &wait, &QEventLoop::quit);
  worker->start();
  // ExcludeUserInputEvents keeps painting and queued progress updates going while clicks and keys
  // reach no other road; the loop ends when the thread's finished signal quits it.
  wait.exec(QEventLoop::ExcludeUserInputEvents);
  worker->wait();
  delete worker;
  busy_ = false;
  progress.close();

  if (!failure) return {};
  // Rethrowing is how the message inside an exception_ptr is reached; a std::exception gives its
  // what() text.
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return QStringLiteral("?");
}

void FirstStartDialog::MakeDemo() {
  QString text = demoFolder_->text().trimmed();
  // As a shell would read it: "~" is the home folder.
  if (text == QStringLiteral("~") || text.startsWith(QStringLiteral("~/"))) text.replace(0, 1, QDir::homePath());
  if (text.isEmpty()) {
    dialogs_.message(this, QStringLiteral("デモデータベースの作成先のフォルダを入れて下さい。"), windowTitle(),
                     platform::MessageIcon::Warning);
    demoFolder_->setFocus();
    return;
  }
  // cleanPath, absolute and lexically_normal turn a relative or dotted entry such as "demo/../x"
  // into one absolute folder before it is tested and stored.
  const fs::path dir = fs::absolute(Native(QDir::cleanPath(text))).lexically_normal();
  // Refused: an existing file, or a non-empty folder without the demo marker. A missing folder, an
  // empty one, or one holding the marker of an earlier demo passes. Errors from the checks land in
  // ec and read as false, so a path that cannot be examined falls through to the generator.
  std::error_code ec;
  // The generator refuses such a folder too; saying so here keeps the message in the user's words.
  if (fs::exists(dir, ec) &&
      (!fs::is_directory(dir, ec) || (!fs::is_empty(dir, ec) && !fs::exists(dir / demo::kDemoMarker, ec)))) {
    dialogs_.message(this,
                     QStringLiteral("「%1」には別のファイルがあるので、デモデータベースを作れません。\n"
                                    "新しいフォルダか空のフォルダを作成先にして下さい。")
                         .arg(Shown(dir)),
                     windowTitle(), platform::MessageIcon::Warning);
    demoFolder_->setFocus();
    return;
  }
  // Success continues in the demo folder itself, not the old working folder; EnsureDatabase checks
  // it on its next pass.
  const QString problem = WriteDemo(dir);
  if (!problem.isEmpty()) {
    dialogs_.message(this, QStringLiteral("デモデータベースを作れませんでした。\n詳細：%1").arg(problem), windowTitle(),
                     platform::MessageIcon::Warning);
    demoButton_->setFocus();
    return;
  }
  ContinueIn(dir);
}

void FirstStartDialog::ChooseDatabaseFolder() {
  const QString chosen = AskFolder(QStringLiteral("価格データベースのフォルダを選んで下さい"), QDir::homePath());
  folderButton_->setFocus();
  if (chosen.isEmpty()) return;
  const fs::path folder = fs::absolute(Native(QDir::cleanPath(chosen))).lexically_normal();

  // A working folder of its own (with a sound "driver") is taken as it is.
  if (folder != state_.WorkDir && CheckWorkDir(folder).problem == WorkDirProblem::None) {
    ContinueIn(folder);
    return;
  }
  // Otherwise the chosen folder must itself hold a readable weekly calendar; then the working
  // folder gets a "driver" pointing at it and the program continues in the working folder.
  // Choosing the working folder itself always lands here, since it failed the check that opened
  // the dialog.
  std::string why;
  if (!IsDatabaseFolder(folder, why)) {
    dialogs_.message(this,
                     QStringLiteral("「%1」は価格データベースのフォルダではありません"
                                    "（週足カレンダー「date.wek」を読めません）。\n詳細：%2")
                         .arg(Shown(folder), QString::fromStdString(why)),
                     windowTitle(), platform::MessageIcon::Warning);
    return;
  }
  try {
    WriteDriverFile(state_.WorkDir, folder);
  } catch (const DataError& e) {
    dialogs_.message(this,
                     QStringLiteral("作業フォルダに「driver」を書けませんでした。\n詳細：%1").arg(QString::fromUtf8(e.what())),
                     windowTitle(), platform::MessageIcon::Warning);
    return;
  }
  ContinueIn(state_.WorkDir);
}

void FirstStartDialog::ImportCsv() { TakeRoad(hooks_.importCsv, *importButton_); }

void FirstStartDialog::FetchPrices() { TakeRoad(hooks_.fetchPrices, *fetchButton_); }

// A hook returning false leaves the dialog as it was, with focus back on its button. On true the
// working folder is checked again; if it still has a problem, the red label shows the new reason
// instead of the dialog closing.
void FirstStartDialog::TakeRoad(const std::function<bool(QWidget*, SharedState&, platform::Dialogs&)>& road,
                                QPushButton& button) {
  if (!road) return;
  if (!road(this, state_, dialogs_)) {
    button.setFocus();
    return;
  }
  const WorkDirCheck check = CheckWorkDir(state_.WorkDir);
  if (check.problem != WorkDirProblem::None) {
    reason_->setText(ReasonText(check, state_.WorkDir));
    button.setFocus();
    return;
  }
  ContinueIn(state_.WorkDir);
}

// The dialog's own code writes state_.WorkDir only here, just before accept.
void FirstStartDialog::ContinueIn(const fs::path& workDir) {
  state_.WorkDir = workDir;
  accept();
}

// Each pass builds a new dialog so its reason matches the latest check; DataRoot is set only from
// a check that passed.
bool EnsureDatabase(SharedState& state, platform::Dialogs& dialogs, const FirstStartHooks& hooks) {
  for (;;) {
    const WorkDirCheck check = CheckWorkDir(state.WorkDir);
    if (check.problem == WorkDirProblem::None) {
      state.DataRoot = check.dataRoot;
      return true;
    }
    FirstStartDialog dialog(state, dialogs, check, hooks);
    if (dialog.exec() != QDialog::Accepted) return false;
  }
}

}  // namespace quelbo
