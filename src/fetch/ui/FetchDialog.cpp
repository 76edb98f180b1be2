/*
 * Keeps the API key in the desktop keychain, builds the fetch dialog, and runs the fetch on a
 * worker thread under a progress window. FetchRoad::run reads the stored key and shows FetchDialog
 * prefilled. It keeps or forgets the key as the checkbox says, turns the fields into FetchOptions,
 * and hands them to RunFetchWithProgress. That function shares a mutex-guarded hand-over record
 * and an atomic cancel flag with the worker. A timer on the GUI thread polls the record, so only
 * that thread touches widgets. Each keychain call blocks in a local event loop until its job ends.
 */
#include "fetch/ui/FetchDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <mutex>
#include <optional>
#include <qt6keychain/keychain.h>
#include <thread>

#include "data/SharedState.h"
#include "fetch/ApiKey.h"
#include "platform/Dialogs.h"

namespace quelbo {

namespace {

const char* const kTitle = "データ取得";
// read, write and forget all use this one service and entry pair.
const char* const kService = "org.quelbo.Quelbo";
const char* const kEntry = "jquants-api-key";

// Runs a keychain job to its end; its error.
QKeychain::Error Finish(QKeychain::Job& job) {
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  // The job lives on the caller's stack, so auto-delete must be off. User input is excluded while
  // waiting, but timers and other events still run.
  job.setAutoDelete(false);
  job.start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  return job.error();
}

}  // namespace

// An empty stored text counts as no entry. Any error other than EntryNotFound gives Unavailable
// and leaves key as it was.
KeySafe::Read SystemKeySafe::read(std::string& key) {
  QKeychain::ReadPasswordJob job(QString::fromUtf8(kService));
  job.setKey(QString::fromUtf8(kEntry));
  const QKeychain::Error e = Finish(job);
  if (e == QKeychain::EntryNotFound) return Read::Missing;
  if (e != QKeychain::NoError) return Read::Unavailable;
  key = job.textData().toStdString();
  return key.empty() ? Read::Missing : Read::Found;
}

bool SystemKeySafe::write(const std::string& key) {
  QKeychain::WritePasswordJob job(QString::fromUtf8(kService));
  job.setKey(QString::fromUtf8(kEntry));
  job.setTextData(QString::fromStdString(key));
  return Finish(job) == QKeychain::NoError;
}

// The result is ignored, so failing to delete an absent or unreachable entry is not reported.
void SystemKeySafe::forget() {
  QKeychain::DeletePasswordJob job(QString::fromUtf8(kService));
  job.setKey(QString::fromUtf8(kEntry));
  Finish(job);
}

FetchDialog::FetchDialog(const std::string& key, bool remembered, bool storeAvailable, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(kTitle));
  auto* page = new QVBoxLayout(this);
  page->addWidget(new QLabel(QString::fromUtf8("J-Quants（日本取引所グループのデータサービス）から日足の株価を取得し、"
                                               "データベースを作り直します。"),
                             this));
  auto* form = new QFormLayout();
  key_ = new QLineEdit(this);
  key_->setEchoMode(QLineEdit::Password);
  key_->setText(QString::fromStdString(key));
  key_->setMinimumWidth(320);
  form->addRow(QString::fromUtf8("APIキー："), key_);
  remember_ = new QCheckBox(QString::fromUtf8("覚えておく"), this);
  // Ticked only when the key came from the store and the store works. Without a store, the box is
  // disabled.
  remember_->setChecked(remembered && storeAvailable);
  remember_->setEnabled(storeAvailable);
  form->addRow(QString(), remember_);
  note_ = new QLabel(storeAvailable ? QString::fromUtf8("「覚えておく」でデスクトップの秘密の保管庫に保存します。")
                                    : QString::fromUtf8("秘密の保管庫（Secret Service）が動いていないため、"
                                                        "キーはこの実行の間だけ覚えておきます。"),
                     this);
  note_->setWordWrap(true);
  form->addRow(QString(), note_);
  from_ = new QLineEdit(this);
  from_->setPlaceholderText(QString::fromUtf8("前回の続きから（YYYY-MM-DD）"));
  form->addRow(QString::fromUtf8("開始日："), from_);
  to_ = new QLineEdit(this);
  to_->setPlaceholderText(QString::fromUtf8("今日"));
  form->addRow(QString::fromUtf8("終了日："), to_);
  rate_ = new QSpinBox(this);
  // The range runs from 1 to the highest value the tooltip names.
  rate_->setRange(1, 500);
  rate_->setValue(5);
  rate_->setSuffix(QString::fromUtf8(" 回/分"));
  rate_->setToolTip(QString::fromUtf8("無料 5、Light 60、Standard 120、Premium 500"));
  form->addRow(QString::fromUtf8("リクエスト上限："), rate_);
  page->addLayout(form);

  auto* buttons = new QDialogButtonBox(this);
  start_ = buttons->addButton(QString::fromUtf8("取得開始"), QDialogButtonBox::AcceptRole);
  QPushButton* cancel = buttons->addButton(QString::fromUtf8("キャンセル"), QDialogButtonBox::RejectRole);
  start_->setDefault(true);
  cancel->setAutoDefault(false);
  page->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Start is enabled only while the key has non-space text. Calling update once now covers the
  // prefilled key.
  auto update = [this] { start_->setEnabled(!key_->text().trimmed().isEmpty()); };
  connect(key_, &QLineEdit::textChanged, this, update);
  update();
  key_->setFocus();
}

// Trimming drops spaces pasted around the key.
std::string FetchDialog::key() const { return key_->text().trimmed().toStdString(); }
// A disabled box never asks for storing, even if it is ticked.
bool FetchDialog::remember() const { return remember_->isEnabled() && remember_->isChecked(); }

// An empty date field gives 0, leaving the choice to the fetch. A filled field that ParseFetchDate
// turns into 0 is an error. When both are bad, the message names the start date.
bool FetchDialog::fill(fetch::FetchOptions& o, QString& error) const {
  const QString from = from_->text().trimmed(), to = to_->text().trimmed();
  o.from = from.isEmpty() ? 0 : fetch::ParseFetchDate(from.toStdString());
  o.to = to.isEmpty() ? 0 : fetch::ParseFetchDate(to.toStdString());
  if ((!from.isEmpty() && !o.from) || (!to.isEmpty() && !o.to)) {
    error = QString::fromUtf8("日付が読めません：%1").arg(!from.isEmpty() && !o.from ? from : to);
    return false;
  }
  // rate is set only once both dates pass. The other fields of o stay as the caller left them.
  o.rate = rate_->value();
  return true;
}

// The worker captures these locals by reference, so nothing may return before worker.join.
bool RunFetchWithProgress(QWidget* parent, platform::Dialogs& dialogs, const fetch::FetchOptions& given) {
  // The range is 0 to 1 until the first report. With autoReset and autoClose off, reaching the
  // maximum does not hide the window. A minimumDuration of 0 shows it at once.
  QProgressDialog progress(QString::fromUtf8("営業日を取得中"), QString::fromUtf8("中止"), 0, 1, parent);
  progress.setWindowTitle(QString::fromUtf8(kTitle));
  progress.setWindowModality(Qt::WindowModal);
  progress.setAutoReset(false);
  progress.setAutoClose(false);
  progress.setMinimumDuration(0);
  progress.setMinimumWidth(460);
  progress.setValue(0);

  // The worker leaves its latest progress and its end here, and the window's timer picks them up:
  // a plain mutex between the two threads, and no window touched from the worker.
  struct HandOver {
    std::mutex m;
    std::optional<fetch::FetchProgress> latest;
    bool done = false;
  } handOver;
  std::atomic<bool> cancelled{false};
  fetch::FetchOptions o = given;
  o.cancelled = [&cancelled] { return cancelled.load(); };
  // Runs on the worker and only stores the newest report. Older ones are overwritten, so each tick
  // shows the latest.
  o.progress = [&handOver](const fetch::FetchProgress& p) {
    const std::lock_guard<std::mutex> hold(handOver.m);
    handOver.latest = p;
  };
  // The remaining time shows only while days remain and the estimate is not negative. For example,
  // 3725 seconds reads 1:02:05. The maximum is at least 1 so a span of 0 days still has a range.
  const auto show = [&progress](const fetch::FetchProgress& p) {
    QString text = QString::fromUtf8("%1 / %2 日　%3 回/分")
                       .arg(p.daysDone)
                       .arg(p.daysTotal)
                       .arg(p.perMinute, 0, 'f', 1);
    if (p.secondsLeft >= 0 && p.daysDone < p.daysTotal) {
      const long s = static_cast<long>(p.secondsLeft);
      text += QString::fromUtf8("　残り %1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
    }
    text += "\n" + QString::fromStdString(p.stage);
    const int total = std::max(1, p.daysTotal);
    progress.setMaximum(total);
    progress.setValue(std::min(p.daysDone, total));
    progress.setLabelText(text);
  };
  // The flag is only read by the fetch. The loop keeps running until the worker ends.
  QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] {
    cancelled = true;
    progress.setLabelText(QString::fromUtf8("中止しています（取得中の日を保存してから止まります）…"));
    progress.show();  // stays up until the fetch has stopped
  });

  std::optional<fetch::FetchSummary> summary;
  QString failure;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(50);
  // Swapping empties the record, so each report is shown at most once. After cancelling, reports
  // are no longer shown, so the stopping text stays.
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    std::optional<fetch::FetchProgress> latest;
    bool done = false;
    {
      const std::lock_guard<std::mutex> hold(handOver.m);
      latest.swap(handOver.latest);
      done = handOver.done;
    }
    if (latest && !cancelled) show(*latest);
    if (done) loop.quit();
  });
  // Every std::exception is caught, so none leaves the thread. summary and failure are written
  // before done is set, and the GUI reads them only after join.
  std::thread worker([&] {
    try {
      summary = fetch::RunFetch(o);
    } catch (const std::exception& e) {
      failure = QString::fromStdString(e.what());
    }
    const std::lock_guard<std::mutex> hold(handOver.m);
    handOver.done = true;
  });
  // The poll stops before join. closing and processEvents let the window go before the message box
  // appears.
  progress.show();
  poll.start();
  loop.exec();
  poll.stop();
  worker.join();
  progress.close();
  QApplication::processEvents();

  // No summary means RunFetch threw, and failure holds its text.
  if (!summary) {
    dialogs.message(parent, QString::fromUtf8("取得できませんでした。\n") + failure, QString::fromUtf8(kTitle),
                    platform::MessageIcon::Critical);
    return false;
  }
  dialogs.message(parent, QString::fromStdString(fetch::FetchSummaryText(*summary)), QString::fromUtf8(kTitle),
                  summary->refusedRows.empty() && !summary->cancelled ? platform::MessageIcon::Information
                                                                      : platform::MessageIcon::Warning);
  return summary->databaseWritten;
}

// The store is read on each run. A key typed during this run wins over the stored one, which is
// used only when this run has none yet.
bool FetchRoad::run(QWidget* parent, SharedState& state) {
  std::string stored;
  const KeySafe::Read r = safe_.read(stored);
  const bool available = r != KeySafe::Read::Unavailable;
  if (key_.empty() && r == KeySafe::Read::Found) {
    fetch::KeepKeyOutOfDumps();
    key_ = stored;
  }
  // If the key about to be shown differs from the stored one, remembered is false and the box
  // starts unticked.
  const bool remembered = r == KeySafe::Read::Found && stored == key_;
  // The stored copy is overwritten with zero bytes once compared, so only key_ keeps the key.
  std::fill(stored.begin(), stored.end(), '\0');
  FetchDialog dialog(key_, remembered, available, parent);
  // Queued, so the test's callback runs only after exec has shown the dialog and is running its
  // loop.
  if (onDialogShown) QMetaObject::invokeMethod(&dialog, [&] { onDialogShown(dialog); }, Qt::QueuedConnection);
  if (dialog.exec() != QDialog::Accepted) return false;

  // Called again before key_ takes the key from the dialog, as it is before the stored key is
  // taken above.
  fetch::KeepKeyOutOfDumps();
  key_ = dialog.key();
  // Clearing the field means the key text leaves the widget once copied.
  dialog.keyEdit().clear();
  // A failed write only warns, and the key is kept for this run. Unticking a key that came from
  // the store deletes the stored entry. Otherwise, the store is left alone.
  if (dialog.remember()) {
    if (!safe_.write(key_))
      dialogs_.message(parent, QString::fromUtf8("キーを秘密の保管庫に保存できませんでした。この実行の間だけ覚えておきます。"),
                       QString::fromUtf8(kTitle), platform::MessageIcon::Warning);
  } else if (remembered) {
    safe_.forget();
  }

  fetch::FetchOptions o;
  QString error;
  // A date error ends the run after the key has already been kept or stored.
  if (!dialog.fill(o, error)) {
    dialogs_.message(parent, error, QString::fromUtf8(kTitle), platform::MessageIcon::Warning);
    return false;
  }
  o.workDir = state.WorkDir;
  o.apiKey = key_;
  // adjustOptions runs last, so tests can override any field.
  if (adjustOptions) adjustOptions(o);
  return RunFetchWithProgress(parent, dialogs_, o);
}

}  // namespace quelbo
