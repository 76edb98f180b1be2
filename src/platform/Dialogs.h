#pragma once
// Message box and input box behind an interface, so that windows can be tested with scripted
// answers. The standard buttons read in Japanese once SetupApplication has run.

#include <QString>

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
};

// The real boxes, modal to their owner.
class WindowDialogs final : public Dialogs {
 public:
  void message(QWidget* owner, const QString& text, const QString& title, MessageIcon icon) override;
  QString input(QWidget* owner, const QString& prompt, const QString& title,
                const QString& defaultAnswer) override;
};

}  // namespace quelbo::platform
