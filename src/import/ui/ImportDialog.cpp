/*
 * Lets the user pick CSV files and folders plus four optional files, then runs the import behind a
 * progress window. The dialog keeps the last folder a choice came from in lastFolder_. When given
 * remembered choices, it starts from them and writes its own back only on accept. UpdateButtons
 * runs on every change to the list and the fields, so the start button tracks whether there is
 * anything to import. RunImportDialog chains the dialog, options() and RunImportWithProgress.
 * RunImportWithProgress wraps the import's confirm and progress callbacks around the progress
 * window and turns an ImportError into a message.
 */
#include "import/ui/ImportDialog.h"

#include <QApplication>
#include <QDir>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

#include "data/SharedState.h"
#include "platform/Dialogs.h"

namespace quelbo {

namespace {

const char* const kCsvFilter = "CSV (*.csv *.txt *.tsv);;すべてのファイル (*)";
const char* const kTitle = "データ取込";

// Both directions go through std::string, which toStdString fills with UTF-8.
std::filesystem::path PathOf(const QString& text) { return std::filesystem::path(text.toStdString()); }

QString TextOf(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The optional files in the order of the fields.
std::array<std::filesystem::path*, 4> ExtraPaths(SharedState::ImportChoices& c) {
  // The order has to match the field labels, the Extra values and the targets in options().
  return {&c.names, &c.splits, &c.index, &c.list};
}

}  // namespace

ImportDialog::ImportDialog(platform::Dialogs& dialogs, QWidget* parent, SharedState::ImportChoices* remembered)
    : QDialog(parent), dialogs_(dialogs), remembered_(remembered) {
  setWindowTitle(QString::fromUtf8(kTitle));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QString::fromUtf8("取り込む株価のCSVファイルとフォルダ（フォルダは中の .csv と .txt をすべて）:"), this));

  auto* row = new QHBoxLayout;
  sources_ = new QListWidget(this);
  // Extended selection lets several entries be removed in one click.
  sources_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  sources_->setMinimumSize(520, 160);
  row->addWidget(sources_, 1);
  auto* side = new QVBoxLayout;
  addFiles_ = new QPushButton(QString::fromUtf8("ファイル追加…"), this);
  addFolder_ = new QPushButton(QString::fromUtf8("フォルダ追加…"), this);
  remove_ = new QPushButton(QString::fromUtf8("削除"), this);
  // Turning off auto-default leaves the start button as the only default, so Enter starts the
  // import.
  for (QPushButton* b : {addFiles_, addFolder_, remove_}) {
    b->setAutoDefault(false);
    side->addWidget(b);
  }
  side->addStretch(1);
  row->addLayout(side);
  layout->addLayout(row);

  auto* grid = new QGridLayout;
  const char* const labels[4] = {"銘柄名（任意）:", "分割（任意）:", "指数 1004（任意）:", "銘柄リスト（任意）:"};
  for (int k = 0; k < 4; ++k) {
    extras_[k] = new QLineEdit(this);
    auto* browse = new QPushButton(QString::fromUtf8("参照…"), this);
    browse->setAutoDefault(false);
    grid->addWidget(new QLabel(QString::fromUtf8(labels[k]), this), k, 0);
    grid->addWidget(extras_[k], k, 1);
    grid->addWidget(browse, k, 2);
    // k is captured by value so that each browse button fills its own field.
    connect(browse, &QPushButton::clicked, this, [this, k] { ChooseExtra(static_cast<Extra>(k)); });
  }
  extras_[static_cast<int>(Extra::Index)]->setPlaceholderText(QString::fromUtf8("なければ取り込んだ銘柄の単純平均"));
  extras_[static_cast<int>(Extra::List)]->setPlaceholderText(QString::fromUtf8("なければ 1301 以上の全銘柄"));
  layout->addLayout(grid);

  auto* buttons = new QDialogButtonBox(this);
  start_ = buttons->addButton(QString::fromUtf8("取込開始"), QDialogButtonBox::AcceptRole);
  QPushButton* cancel = buttons->addButton(QString::fromUtf8("キャンセル"), QDialogButtonBox::RejectRole);
  start_->setDefault(true);
  cancel->setAutoDefault(false);
  layout->addWidget(buttons);

  connect(addFiles_, &QPushButton::clicked, this, &ImportDialog::AddFiles);
  connect(addFolder_, &QPushButton::clicked, this, &ImportDialog::AddFolder);
  connect(remove_, &QPushButton::clicked, this, [this] {
    // Deleting the items removes them from the list; UpdateButtons then recomputes remove and
    // start for the shorter list.
    qDeleteAll(sources_->selectedItems());
    UpdateButtons();
  });
  connect(sources_, &QListWidget::itemSelectionChanged, this, &ImportDialog::UpdateButtons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Typing in any field re-evaluates whether start is enabled.
  for (QLineEdit* e : extras_) connect(e, &QLineEdit::textChanged, this, &ImportDialog::UpdateButtons);
  if (remembered_) {
    lastFolder_ = TextOf(remembered_->folder);
    const auto paths = ExtraPaths(*remembered_);
    // Remembered paths fill the fields in ExtraPaths order.
    for (int k = 0; k < 4; ++k) extras_[k]->setText(TextOf(*paths[static_cast<size_t>(k)]));
  }
  UpdateButtons();
  addFiles_->setFocus();
}

void ImportDialog::accept() {
  if (remembered_) {
    // Choices are saved only on accept, trimmed; a cancelled dialog leaves the remembered ones as
    // they were.
    remembered_->folder = PathOf(lastFolder_);
    const auto paths = ExtraPaths(*remembered_);
    for (int k = 0; k < 4; ++k) *paths[static_cast<size_t>(k)] = PathOf(extras_[k]->text().trimmed());
  }
  QDialog::accept();
}

QString ImportDialog::StartDir(const QString& current) const {
  const QString text = current.trimmed();
  if (!text.isEmpty()) {
    const QFileInfo info(text);
    // A field whose folder exists opens there; a relative text resolves against the current
    // directory. Otherwise the dialog opens at the last folder used.
    if (info.absoluteDir().exists()) return info.absolutePath();
  }
  return lastFolder_;
}

void ImportDialog::Chosen(const QString& path) {
  const QFileInfo info(path);
  // A chosen folder is remembered as itself, a chosen file by its containing folder.
  lastFolder_ = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

void ImportDialog::AddFiles() {
  const QStringList files =
      dialogs_.chooseFiles(this, QString::fromUtf8("取り込むCSVファイル"), QString::fromUtf8(kCsvFilter), lastFolder_);
  for (const QString& f : files)
    if (sources_->findItems(f, Qt::MatchExactly).isEmpty()) sources_->addItem(f);
  // The last of several files picked sets the folder for the next choice.
  if (!files.isEmpty()) Chosen(files.back());
  UpdateButtons();
  (sources_->count() > 0 ? static_cast<QWidget*>(start_) : addFiles_)->setFocus();
}

void ImportDialog::AddFolder() {
  const QString folder = dialogs_.chooseFolder(this, QString::fromUtf8("取り込むCSVファイルのフォルダ"), lastFolder_);
  if (!folder.isEmpty()) Chosen(folder);
  // The folder is remembered even when it is already listed, but it is added only once.
  if (!folder.isEmpty() && sources_->findItems(folder, Qt::MatchExactly).isEmpty()) sources_->addItem(folder);
  UpdateButtons();
  (sources_->count() > 0 ? static_cast<QWidget*>(start_) : addFolder_)->setFocus();
}

void ImportDialog::ChooseExtra(Extra which) {
  QLineEdit* field = extras_[static_cast<int>(which)];
  const QStringList files =
      dialogs_.chooseFiles(this, QString::fromUtf8(kTitle), QString::fromUtf8(kCsvFilter), StartDir(field->text()));
  if (!files.isEmpty()) {
    // Only the first of several chosen files is used.
    field->setText(files.front());
    Chosen(files.front());
  }
  extras_[static_cast<int>(which)]->setFocus();
}

void ImportDialog::UpdateButtons() {
  remove_->setEnabled(!sources_->selectedItems().isEmpty());
  bool any = sources_->count() > 0;
  // Only the names, splits and index fields count, so a code list alone leaves start disabled.
  for (int k = 0; k < 3; ++k) any = any || !extras_[k]->text().trimmed().isEmpty();
  start_->setEnabled(any);
}

import::ImportOptions ImportDialog::options(const std::filesystem::path& workDir) const {
  import::ImportOptions o;
  o.workDir = workDir;
  // Inputs keep the order of the list.
  for (int i = 0; i < sources_->count(); ++i) o.inputs.push_back(PathOf(sources_->item(i)->text()));
  std::filesystem::path* const targets[4] = {&o.names, &o.splits, &o.index, &o.list};
  for (int k = 0; k < 4; ++k) {
    const QString text = extras_[k]->text().trimmed();
    // An empty field leaves that option's path at its default.
    if (!text.isEmpty()) *targets[k] = PathOf(text);
  }
  return o;
}

bool RunImportWithProgress(QWidget* parent, platform::Dialogs& dialogs, const import::ImportOptions& given) {
  // The range 0 to 1000 shows tenths of a percent. An empty cancel text and
  // setCancelButton(nullptr) leave no way to cancel.
  QProgressDialog progress(QString::fromUtf8("取込準備中"), QString(), 0, 1000, parent);
  progress.setWindowTitle(QString::fromUtf8(kTitle));
  progress.setWindowModality(Qt::WindowModal);
  progress.setCancelButton(nullptr);
  // A minimum duration of 0 shows the window at once, and processEvents paints it before the
  // import blocks this thread.
  progress.setMinimumDuration(0);
  progress.setMinimumWidth(420);
  progress.setValue(0);
  progress.show();
  QApplication::processEvents();

  import::ImportOptions o = given;
  // A confirm given by the caller is kept. Otherwise the question is asked with the progress
  // window hidden so the message is not covered, and the window comes back afterwards.
  if (!o.confirmReplace)
    o.confirmReplace = [&](const std::string& what) {
      progress.hide();
      const bool yes = dialogs.confirm(parent, QString::fromStdString(what) + QString::fromUtf8("\n\n置き換えますか？"),
                                       QString::fromUtf8(kTitle));
      progress.show();
      return yes;
    };
  int shown = -1;
  o.progress = [&](double fraction, const std::string& stage) {
    // A fraction of 0.4567 becomes 456; a repeated value skips the label update and the repaint.
    const int value = static_cast<int>(fraction * 1000);
    if (value == shown) return;
    shown = value;
    progress.setLabelText(QString::fromStdString(stage));
    progress.setValue(value);
    // User input is excluded so clicks do not reach any window during the import, while the
    // progress window still repaints.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  try {
    const import::ImportSummary summary = import::RunImport(o);
    progress.close();
    // The warning icon appears when any input or file was refused.
    dialogs.message(parent, QString::fromStdString(import::SummaryText(summary)), QString::fromUtf8(kTitle),
                    summary.refused.empty() && summary.refusedFiles.empty() ? platform::MessageIcon::Information
                                                                              : platform::MessageIcon::Warning);
    return true;
  } catch (const import::ImportError& e) {
    progress.close();
    dialogs.message(parent, QString::fromUtf8("取り込めませんでした。\n") + QString::fromStdString(e.what()),
                    QString::fromUtf8(kTitle), platform::MessageIcon::Critical);
    return false;
  }
}

bool RunImportDialog(QWidget* parent, SharedState& state, platform::Dialogs& dialogs) {
  // The choices remembered in state.LastImport carry over between runs.
  ImportDialog dialog(dialogs, parent, &state.LastImport);
  // A cancelled dialog imports nothing and returns false.
  if (dialog.exec() != QDialog::Accepted) return false;
  return RunImportWithProgress(parent, dialogs, dialog.options(state.WorkDir));
}

}  // namespace quelbo
