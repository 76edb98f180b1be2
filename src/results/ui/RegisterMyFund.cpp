/*
 * Puts dialogs around the core My Fund registration. The core asks its questions through two
 * callbacks: an input box whose CP932 prompt, title and default are shown as Qt text and whose
 * answer goes back as CP932, and a yes/no confirmation. After it returns, a failure or a finished
 * write is reported in a message that counts the list's data rows; any other outcome shows
 * nothing.
 */
#include "results/ui/RegisterMyFund.h"

#include <QCoreApplication>
#include <QString>
#include <algorithm>

#include "data/Cp932.h"
#include "data/SharedState.h"
#include "platform/AppSetup.h"
#include "platform/Dialogs.h"
#include "results/ResultList.h"
#include "results/ui/StockChartWindow.h"  // completes ResultWindow::chartWindow()
#include "results/ui/ResultWindow.h"

namespace quelbo {

using platform::FromCp932;

FundResult RegisterMyFund(QWidget* owner, const SharedState& state, const std::vector<std::string>& cells,
                          platform::Dialogs& dialogs) {
  return RegisterMyFund(owner, state.WorkDir, state.ResultDate, cells, dialogs);
}

FundResult RegisterMyFund(QWidget* owner, const std::filesystem::path& workDir, int32_t resultDate,
                          const std::vector<std::string>& cells, platform::Dialogs& dialogs) {
  FundResult result = RegisterMyFund(
      workDir, resultDate, cells,
      [&](const FundQuestion& q) {
        const QString answer =
            dialogs.input(owner, FromCp932(q.prompt), FromCp932(q.title), FromCp932(q.defaultAnswer));
        return Utf8ToCp932(answer.toStdString());
      },
      [&](const FundQuestion& q) { return dialogs.confirm(owner, FromCp932(q.prompt), FromCp932(q.title)); });
  // Data rows: the cells divided by the column count, less the header row; with 8 columns, 88
  // cells give 11 rows, 10 of them data.
  const int rows = static_cast<int>(cells.size()) / ResultList::Cols - 1;
  if (result.outcome == FundResult::Outcome::Failed) {
    // The fund number question's title also titles both result messages.
    dialogs.message(owner, FundFailureText(result, rows), FromCp932(FundNumberQuestion().title),
                    platform::MessageIcon::Warning);
  } else if (result.outcome == FundResult::Outcome::Written) {
    dialogs.message(owner, FundDoneText(result, rows), FromCp932(FundNumberQuestion().title),
                    platform::MessageIcon::Information);
  }
  return result;
}

QString FundDoneText(const FundResult& result, int rows) {
  const int written = result.status.rowsWritten;
  QString text = QStringLiteral("マイファンド%1番の%2番目から %3 銘柄を登録しました。")
                     .arg(result.fundNumber)
                     .arg(result.start)
                     .arg(written);
  // The slot range is added only when at least one stock was written; start 5 with 3 written gives
  // 5〜7.
  if (written > 0)
    text += QStringLiteral("（%1〜%2番目）").arg(result.start).arg(result.start + written - 1);
  // After a finished write, any rows beyond those written are reported as lying past slot
  // kFundSlots.
  if (rows > written)
    text += QStringLiteral("\n%1番目を超える %2 銘柄は登録していません。").arg(kFundSlots).arg(rows - written);
  return text;
}

FundResult RegisterMyFund(ResultWindow& window) {
  // The window's own result date is passed, not the shared state's.
  return RegisterMyFund(&window, window.state().WorkDir, window.resultDate(), window.CellsCp932(), window.dialogs());
}

QString FundFailureText(const FundResult& result, int rows) {
  const FundWriteStatus& st = result.status;
  // Rows past slot 999 are never written, so they do not count as missing.
  const int due = std::max(0, std::min(rows, kFundSlots - result.start + 1));
  QString reason;
  // A positive badRow means a cell was not a number: its column picks the header text that names
  // it. Otherwise the status's own reason is shown, read as UTF-8.
  if (st.badRow > 0) {
    const std::string& head = ResultHeaderTexts()[static_cast<size_t>(st.badColumn)];
    reason = QStringLiteral("%1行目の%2「%3」が数値ではありません。")
                 .arg(st.badRow)
                 .arg(FromCp932(head), FromCp932(st.badText));
  } else {
    reason = QString::fromUtf8(st.reason);
  }
  return QStringLiteral("マイファンド%1番へ登録できませんでした。\n"
                        "ファイル: %2\n"
                        "理由: %3\n"
                        "書き込んだ銘柄: %4件（全%5件中）")
      .arg(result.fundNumber)
      .arg(QString::fromStdString(st.path), reason)
      .arg(st.rowsWritten)
      .arg(due);
}

}  // namespace quelbo
