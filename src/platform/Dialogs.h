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
  // Asks for one line of text: the answer as typed, or an empty text when the user cancels.
  virtual QString input(QWidget* owner, const QString& prompt, const QString& title,
                        const QString& defaultAnswer) = 0;
  // A yes/no question whose default (Enter) is no: true only when the user answers yes.
  virtual bool confirm(QWidget* owner, const QString& text, const QString& title) {
    (void)owner, (void)text, (void)title;
    return false;
  }
  // Files to open, chosen by the user; empty when the user cancels. `filter` as QFileDialog takes it.
  virtual QStringList chooseFiles(QWidget* owner, const QString& title, const QString& filter) {
    (void)owner, (void)title, (void)filter;
    return {};
  }
  // An existing folder, or an empty text when the user cancels.
  virtual QString chooseFolder(QWidget* owner, const QString& title) {
    (void)owner, (void)title;
    return {};
  }
};

// The real boxes, modal to their owner.
class WindowDialogs final : public Dialogs {
 public:
  void message(QWidget* owner, const QString& text, const QString& title, MessageIcon icon) override;
  QString input(QWidget* owner, const QString& prompt, const QString& title,
                const QString& defaultAnswer) override;
  bool confirm(QWidget* owner, const QString& text, const QString& title) override;
  QStringList chooseFiles(QWidget* owner, const QString& title, const QString& filter) override;
  QString chooseFolder(QWidget* owner, const QString& title) override;
};

}  // namespace quelbo::platform
