/*
 * Builds the title and text of the message box shown when a data file cannot be read, or when
 * another exception ends the program. DataProblemText picks its advice from the failing file's
 * name: the "driver" file, a calendar whose name begins "date.", or any other database file. It
 * then adds the full path and the error's own text. UnexpectedProblemText gives out-of-memory its
 * own shorter wording.
 */
#include "mainwindow/DataProblem.h"

#include <filesystem>
#include <new>

#include "data/DataError.h"

namespace quelbo {

QString DataProblemTitle() { return QStringLiteral("Quelbo：データを読めません"); }

QString DataProblemText(const DataError& error) {
  // Only the last path component chooses the advice; the full path is still shown at the end of
  // the message.
  const std::string name = std::filesystem::path(error.path()).filename().string();
  const QString path = QString::fromStdString(error.path());
  QString advice;
  if (name == "driver") {
    advice = QStringLiteral(
        "作業フォルダの「driver」を読めません。\n"
        "価格データベースのフォルダ名（作業フォルダからの相対名も可）を1行目に書いた"
        "「driver」を作業フォルダに置いてから、もう一度起動して下さい。");
  } else if (name.rfind("date.", 0) == 0) {
    // rfind from position 0 is a prefix test: "date.abc" takes this branch, "olddate.abc" does
    // not.
    advice = QStringLiteral(
                 "カレンダー「%1」を読めません（300日付が必要です）。\n"
                 "「driver」が正しい価格データベースのフォルダを指しているか、"
                 "価格データベースが更新済みかを確かめて下さい。")
                 .arg(QString::fromStdString(name));
  } else {
    advice = QStringLiteral("価格データベースのファイル「%1」を読めません。").arg(QString::fromStdString(name));
  }
  return advice + QStringLiteral("\n\nファイル：%1\n詳細：%2").arg(path, QString::fromUtf8(error.what()));
}

QString UnexpectedProblemText(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
    return QStringLiteral("メモリが足りないため、処理を続けられません。終了します。");
  return QStringLiteral("予期しない問題が起きたため、処理を続けられません。終了します。\n\n詳細：%1")
      .arg(QString::fromUtf8(error.what()));
}

}  // namespace quelbo
