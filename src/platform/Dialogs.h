#pragma once
// Message box and input box behind an interface, so that windows can be tested with scripted
// answers. The standard buttons read in Japanese once SetupApplication has run.

#include <QString>
#include <QStringList>

class QWidget;

namespace quelbo::platform {

enum class MessageIcon { None, Information, Warning, Critical };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A message with an OK button only; returns when the user has dismissed it.
  virtual void message(QWidget* owner, const QString& text, const QString& title,
                       MessageIcon icon = MessageIcon::None) = 0;
  // A yes/no question whose default is no (Enter and Escape answer no); true for yes.
  virtual bool confirm(QWidget* owner, const QString& text, const QString& title) {
    (void)owner, (void)text, (void)title;
    return false;
  }
  // Asks for one line of text: the answer as typed, or an empty text when the user cancels.
  virtual QString input(QWidget* owner, const QString& prompt, const QString& title,
                        const QString& defaultAnswer) = 0;
  // Files to open, chosen by the user; empty when the user cancels. `filter` as QFileDialog takes
  // it; the dialog opens in `startDir` (empty: the working folder).
  virtual QStringList chooseFiles(QWidget* owner, const QString& title, const QString& filter,
                                  const QString& startDir) {
    (void)owner, (void)title, (void)filter, (void)startDir;
    return {};
  }
  // An existing folder, or an empty text when the user cancels.
  virtual QString chooseFolder(QWidget* owner, const QString& title, const QString& startDir) {
    (void)owner, (void)title, (void)startDir;
    return {};
  }
};

// The real boxes, modal to their owner.
class WindowDialogs final : public Dialogs {
 public:
  void message(QWidget* owner, const QString& text, const QString& title, MessageIcon icon) override;
  bool confirm(QWidget* owner, const QString& text, const QString& title) override;
  QString input(QWidget* owner, const QString& prompt, const QString& title,
                const QString& defaultAnswer) override;
  QStringList chooseFiles(QWidget* owner, const QString& title, const QString& filter,
                          const QString& startDir) override;
  QString chooseFolder(QWidget* owner, const QString& title, const QString& startDir) override;
};

}  // namespace quelbo::platform
