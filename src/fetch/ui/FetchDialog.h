#pragma once
// "データ取得": the J-Quants key (masked; "覚えておく" keeps it in the desktop's secret store), the
// span and the pace; then the fetch runs in a progress window with a cancel button and ends with
// its summary, as the import does.

#include <QDialog>
#include <functional>
#include <string>

#include "fetch/Fetch.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace quelbo {

struct SharedState;

namespace platform {
class Dialogs;
}

// The desktop's secret store, as the fetch uses it. The real one goes through Qt Keychain.
class KeySafe {
 public:
  virtual ~KeySafe() = default;
  enum class Read { Found, Missing, Unavailable };
  virtual Read read(std::string& key) = 0;
  virtual bool write(const std::string& key) = 0;  // false: no store to keep it in
  virtual void forget() = 0;
};

// Qt Keychain, under service "org.quelbo.Quelbo", entry "jquants-api-key".
class SystemKeySafe : public KeySafe {
 public:
  Read read(std::string& key) override;
  bool write(const std::string& key) override;
  void forget() override;
};

class FetchDialog : public QDialog {
  Q_OBJECT

 public:
  // `key` prefills the field (the key of this run or the stored one); `storeAvailable` false says
  // that the key is kept for this run only.
  FetchDialog(const std::string& key, bool remembered, bool storeAvailable, QWidget* parent = nullptr);

  std::string key() const;
  bool remember() const;
  // The span and pace chosen; false with `error` when a date cannot be read.
  bool fill(fetch::FetchOptions& options, QString& error) const;

  QLineEdit& keyEdit() { return *key_; }
  QCheckBox& rememberBox() { return *remember_; }
  QLabel& storeNote() { return *note_; }
  QLineEdit& fromEdit() { return *from_; }
  QLineEdit& toEdit() { return *to_; }
  QSpinBox& rateBox() { return *rate_; }
  QPushButton& startButton() { return *start_; }

 private:
  QLineEdit* key_ = nullptr;
  QCheckBox* remember_ = nullptr;
  QLabel* note_ = nullptr;
  QLineEdit* from_ = nullptr;
  QLineEdit* to_ = nullptr;
  QSpinBox* rate_ = nullptr;
  QPushButton* start_ = nullptr;
};

// The road from any window: the dialog, the fetch into the working folder of `state`, the summary.
// Keeps the key of this run. Owned by the application.
class FetchRoad {
 public:
  FetchRoad(platform::Dialogs& dialogs, KeySafe& safe) : dialogs_(dialogs), safe_(safe) {}
  // True when the database was rewritten: the caller redraws from it.
  bool run(QWidget* parent, SharedState& state);
  // Before the dialog shows, tests fill it in and press its buttons.
  std::function<void(FetchDialog&)> onDialogShown;
  // Replaced by tests: the fetch's clock and wait.
  std::function<void(fetch::FetchOptions&)> adjustOptions;

 private:
  platform::Dialogs& dialogs_;
  KeySafe& safe_;
  std::string key_;  // for this run of the program only
};

// Runs `options` on a worker thread under a progress window whose "中止" stops after the day in
// hand; shows the summary or what went wrong. True when the database was rewritten.
bool RunFetchWithProgress(QWidget* parent, platform::Dialogs& dialogs, const fetch::FetchOptions& options);

}  // namespace quelbo
