#pragma once
// The settings panel of "検証": the profile's values, the list of saved profiles, save under a
// name and back to 標準, and the exit rule's record of the last run. A value changed here is
// checked at once; a wrong one is named and the old value kept.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "backtest/TradeStats.h"
#include "lab/Profile.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quelbo {

class ProfilePanel : public QWidget {
  Q_OBJECT

 public:
  ProfilePanel(const std::filesystem::path& workDir, ScreeningKind kind, QWidget* parent = nullptr);

  // The values as they stand; its name is the profile they were loaded from.
  const Profile& profile() const { return profile_; }
  // True when the values differ from the named profile's.
  bool modified() const;
  // Loads `profile` into the panel; `changed` when its values differ from the panel's.
  void setProfile(const Profile& profile);
  // Writes the panel's values as `name` (CP932) to profiles.txt; false with a message when it
  // cannot (標準, a bad name, a damaged or unwritable file).
  bool Save(const std::string& name);

  QLineEdit& edit(const std::string& setting) { return *edits_.at(setting); }
  QCheckBox& shortableBox() { return *shortable_; }
  QComboBox& profileList() { return *list_; }
  QPushButton& saveButton() { return *save_; }
  QPushButton& standardButton() { return *standard_; }
  QLabel& recordLabel() { return *record_; }
  QLabel& fileLabel() { return *file_; }
  QPushButton& useButton() { return *use_; }
  QLabel& activeLabel() { return *active_; }
  const ProfileBook& book() const { return book_; }

  // The exit rule's record of a finished run, or that a run is under way.
  // Reads profiles.txt again when it changed since (the list, the damaged-file note, 変更あり).
  void refresh();
  void showRecord(const TradeStats& stats);
  void showRunning();
  // The profile the main window's screenings run with (CP932; empty for 標準).
  void showActive(const std::string& name);

  // Asks the name to save under (suggested: the current one); empty cancels. A text box by default.
  std::function<QString(QWidget* owner, const QString& suggested)> askName;
  // A value or a file that cannot be taken (a message box by default).
  std::function<void(const QString& text)> onProblem;
  // "検索に使う" with saved values (or 標準): the main window's screenings take this profile.
  std::function<void(const Profile& profile)> onUse;

 signals:
  // The values changed: the window runs the back-test again.
  void changed();

 protected:
  bool event(QEvent* event) override;

 private:
  void Take(const std::string& setting);
  void ShowFileProblem();
  void Show();
  void FillList();
  void ChooseFromList(int index);
  void SaveClick();

  ScreeningKind kind_;
  ProfileBook book_;
  Profile profile_;
  std::map<std::string, QLineEdit*> edits_;
  QCheckBox* shortable_ = nullptr;
  QComboBox* list_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* standard_ = nullptr;
  QPushButton* use_ = nullptr;
  QLabel* active_ = nullptr;
  QLabel* caption_ = nullptr;
  QLabel* record_ = nullptr;
  QLabel* file_ = nullptr;
  bool filling_ = false;
};

// The record's lines as the panel shows them.
QString RecordText(const TradeStats& stats);
// A figure of a record: fixed decimals, "∞" for a profit factor without a loss, "—" for nothing.
QString StatFigure(double value, int decimals);
// A record's figures as shown: decided win rate, its Wilson interval's ends (percent), expectancy,
// profit factor, largest drawdown.
QStringList StatFigures(const TradeStats& stats);
// The gauge `kind` compares when a profile leaves it unset.
float KindGauge(ScreeningKind kind);
// A setting's name in the windows.
QString SettingCaption(const std::string& setting);

}  // namespace quelbo
