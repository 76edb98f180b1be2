/*
 * Prints a result list on a printer the user picks: the title and cells become print lines for the
 * chosen copy count, and a failed print is reported with the printer's name and error text. The
 * window overload takes the title, cells and dialogs from a ResultWindow.
 */
#include "results/ui/PrintResultList.h"

#include "data/Cp932.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Printer.h"
#include "results/PrintLayout.h"
#include "results/ui/StockChartWindow.h"  // completes ResultWindow::chartWindow()
#include "results/ui/ResultWindow.h"

namespace quelbo {

PrintOutcome PrintResultList(QWidget* owner, const std::string& title, const std::vector<std::string>& cells,
                             platform::PrinterChooser& chooser, platform::Dialogs& dialogs) {
  std::unique_ptr<platform::Printer> printer = chooser.choose(owner);
  // A null printer means the choice was cancelled, so no message is shown.
  if (!printer) return PrintOutcome::Cancelled;
  if (platform::PrintLines(*printer, ResultPrintLines(title, cells, printer->copies())))
    return PrintOutcome::Printed;
  dialogs.message(owner,
                  QStringLiteral("「%1」に印刷できませんでした。\n%2").arg(printer->name(), printer->errorText()),
                  QStringLiteral("印刷"), platform::MessageIcon::Warning);
  return PrintOutcome::Failed;
}

PrintOutcome PrintResultList(ResultWindow& window, platform::PrinterChooser& chooser) {
  // Label1's caption is Qt text; it is turned into CP932 to match the cells.
  return PrintResultList(&window, Utf8ToCp932(window.Label1().caption().toStdString()), window.CellsCp932(),
                         chooser, window.dialogs());
}

}  // namespace quelbo
