#pragma once
// "Quelbo：はじめに": shown instead of the main window when the working folder does not lead to a
// price database (a first start from the menu, or "driver" pointing nowhere). It offers a demo
// database, an existing database folder, or a CSV import, and continues in the folder chosen.

#include <QDialog>
#include <QString>
#include <functional>

#include "demo/DemoDatabase.h"
#include "firststart/WorkDirCheck.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quelbo {

struct SharedState;
namespace platform {
class Dialogs;
}

struct FirstStartHooks {
  // Asks for a folder; empty when the user cancels. Unset: the system's folder dialog.
  std::function<QString(QWidget* owner, const QString& title, const QString& start)> chooseFolder;
  // Builds a database in the working folder from CSV files (and writes its "driver"); true when
  // it did. Unset: the button stays disabled.
  std::function<bool(QWidget* owner, SharedState& state, platform::Dialogs& dialogs)> importCsv;
  // The same from the J-Quants data service. Unset: the button stays disabled.
  std::function<bool(QWidget* owner, SharedState& state, platform::Dialogs& dialogs)> fetchPrices;
  demo::DemoOptions demoOptions;
  // Where the demo takes its advisor pictures from; empty: a demo without them.
  std::filesystem::path demoPictures;
  // The folder the demo field proposes; empty: ~/Quelbo.
  QString demoFolder;
};

class FirstStartDialog : public QDialog {
  Q_OBJECT

 public:
  FirstStartDialog(SharedState& state, platform::Dialogs& dialogs, const WorkDirCheck& check,
                   FirstStartHooks hooks, QWidget* parent = nullptr);

  // Accepted with state.WorkDir on a usable database (the working folder, or the folder the
  // demo went into); rejected when the user ends.
  QPushButton& demoButton() { return *demoButton_; }
  QPushButton& browseButton() { return *browseButton_; }
  QPushButton& folderButton() { return *folderButton_; }
  QPushButton& importButton() { return *importButton_; }
  QPushButton& fetchButton() { return *fetchButton_; }
  QPushButton& quitButton() { return *quitButton_; }
  QLineEdit& demoFolderEdit() { return *demoFolder_; }
  QString reasonText() const;

  // The text above the choices for a working folder's problem.
  static QString ReasonText(const WorkDirCheck& check, const std::filesystem::path& workDir);

  // Not while the demo is being written: the program would end with half a database.
  void reject() override;

 private:
  void MakeDemo();
  void ChooseDatabaseFolder();
  void ImportCsv();
  void FetchPrices();
  // A road that writes a database into the working folder: continue there when it did.
  void TakeRoad(const std::function<bool(QWidget*, SharedState&, platform::Dialogs&)>& road, QPushButton& button);
  void BrowseDemoFolder();
  QString AskFolder(const QString& title, const QString& start);
  // Runs the demo generator off the event loop under a busy progress window; empty or why not.
  QString WriteDemo(const std::filesystem::path& dir);
  void ContinueIn(const std::filesystem::path& workDir);

  SharedState& state_;
  platform::Dialogs& dialogs_;
  FirstStartHooks hooks_;
  QLabel* reason_ = nullptr;
  QLineEdit* demoFolder_ = nullptr;
  QPushButton* demoButton_ = nullptr;
  QPushButton* browseButton_ = nullptr;
  QPushButton* folderButton_ = nullptr;
  QPushButton* importButton_ = nullptr;
  QPushButton* fetchButton_ = nullptr;
  QPushButton* quitButton_ = nullptr;
  bool busy_ = false;
};

// While the working folder does not lead to a database, shows the dialog. True with state.WorkDir
// and state.DataRoot on a usable database; false when the user ends.
bool EnsureDatabase(SharedState& state, platform::Dialogs& dialogs, const FirstStartHooks& hooks);

}  // namespace quelbo
