#pragma once
// "データ取込": the CSV files and folders to import, with the optional names, splits, index average
// and code list files; the import runs in a progress window and ends with its summary.

#include <QDialog>

#include "data/SharedState.h"
#include "import/Import.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace quelbo {

namespace platform {
class Dialogs;
}

class ImportDialog : public QDialog {
  Q_OBJECT

 public:
  // Which optional file a field names.
  enum class Extra { Names = 0, Splits = 1, Index = 2, List = 3 };

  // With `remembered`, the dialog starts from the optional files given there and its choices open
  // where the last file came from; an accepted dialog leaves its own there.
  ImportDialog(platform::Dialogs& dialogs, QWidget* parent = nullptr, SharedState::ImportChoices* remembered = nullptr);

  void accept() override;

  // The sources and files chosen, for the import in `workDir`.
  import::ImportOptions options(const std::filesystem::path& workDir) const;

  QListWidget& sources() { return *sources_; }
  QLineEdit& extra(Extra which) { return *extras_[static_cast<int>(which)]; }
  QPushButton& addFilesButton() { return *addFiles_; }
  QPushButton& addFolderButton() { return *addFolder_; }
  QPushButton& removeButton() { return *remove_; }
  QPushButton& startButton() { return *start_; }

 private:
  void AddFiles();
  void AddFolder();
  void ChooseExtra(Extra which);
  void UpdateButtons();
  // Where a file or folder choice opens, and noting where one came from.
  QString StartDir(const QString& current) const;
  void Chosen(const QString& path);

  platform::Dialogs& dialogs_;
  SharedState::ImportChoices* remembered_ = nullptr;
  QString lastFolder_;
  QListWidget* sources_ = nullptr;
  QLineEdit* extras_[4] = {};
  QPushButton* addFiles_ = nullptr;
  QPushButton* addFolder_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* start_ = nullptr;
};

// Runs `options` with a progress window and shows the summary (or what went wrong) in a message.
// True when the database was rewritten.
bool RunImportWithProgress(QWidget* parent, platform::Dialogs& dialogs, const import::ImportOptions& options);

// The whole road from `parent`: the dialog, the import in the working folder of `state`, the
// summary. True when the database was rewritten: the caller redraws from it.
bool RunImportDialog(QWidget* parent, SharedState& state, platform::Dialogs& dialogs);

}  // namespace quelbo
