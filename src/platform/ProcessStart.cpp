/*
 * Resolves a bare program name to a file and starts it detached, reporting the outcome in a
 * StartResult. A regular file of that name in the working folder takes precedence, and is refused
 * with a message when it is not executable. Otherwise PATH is searched, then installedDir.
 */
#include "platform/ProcessStart.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace quelbo::platform {

StartResult StartProgram(const QString& name, const std::filesystem::path& workDir,
                         const std::filesystem::path& installedDir) {
  StartResult result;
  const QString dir = QString::fromStdString(workDir.string());
  const QFileInfo local(QDir(dir), name);
  if (local.isFile()) {
    result.path = local.absoluteFilePath();
    if (!local.isExecutable()) {
      result.problem = QStringLiteral("「%1」は実行できるファイルではありません。").arg(result.path);
      return result;
    }
  } else {
    result.path = QStandardPaths::findExecutable(name);
    if (result.path.isEmpty() && !installedDir.empty())
      result.path = QStandardPaths::findExecutable(name, {QString::fromStdString(installedDir.string())});
    if (result.path.isEmpty()) {
      result.problem = QStringLiteral("「%1」が作業フォルダ（%2）にも検索パスにも見つかりません。")
                           .arg(name, QDir(dir).absolutePath());
      return result;
    }
  }
  // The program starts with no arguments and with workDir as its working directory.
  if (!QProcess::startDetached(result.path, {}, dir)) {
    result.problem = QStringLiteral("「%1」を起動できませんでした。").arg(result.path);
    return result;
  }
  result.started = true;
  return result;
}

}  // namespace quelbo::platform
