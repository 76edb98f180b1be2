#pragma once
// Dialogs that record what the windows ask and answer from a script.

#include <QString>
#include <deque>
#include <vector>

#include "platform/Dialogs.h"

namespace quelbo::testing {

class ScriptedDialogs : public platform::Dialogs {
 public:
  struct Message {
    QString text, title;
  };
  struct Question {
    QString prompt, title, defaultAnswer;
  };

  void message(QWidget*, const QString& text, const QString& title, platform::MessageIcon) override {
    messages.push_back({text, title});
  }
  // The next scripted answer; an empty one (a cancel) when the script has run out.
  QString input(QWidget*, const QString& prompt, const QString& title, const QString& defaultAnswer) override {
    questions.push_back({prompt, title, defaultAnswer});
    if (answers.empty()) return {};
    QString a = answers.front();
    answers.pop_front();
    return a;
  }

  // The next scripted yes or no; no when the script has run out.
  bool confirm(QWidget*, const QString& text, const QString& title) override {
    confirmations.push_back({text, title});
    if (confirmAnswers.empty()) return false;
    const bool a = confirmAnswers.front();
    confirmAnswers.pop_front();
    return a;
  }

  // The next scripted choice; a cancel when the script has run out.
  QStringList chooseFiles(QWidget*, const QString&, const QString&) override {
    if (fileChoices.empty()) return {};
    QStringList f = fileChoices.front();
    fileChoices.pop_front();
    return f;
  }
  QString chooseFolder(QWidget*, const QString&) override {
    if (folderChoices.empty()) return {};
    QString f = folderChoices.front();
    folderChoices.pop_front();
    return f;
  }

  std::vector<Message> messages;
  std::vector<Question> questions;
  std::vector<Message> confirmations;
  std::deque<bool> confirmAnswers;
  std::deque<QString> answers;
  std::deque<QStringList> fileChoices;
  std::deque<QString> folderChoices;
};

}  // namespace quelbo::testing
