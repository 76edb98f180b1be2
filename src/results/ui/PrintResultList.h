#pragma once
// "印刷" of the result list windows: the title and the grid printed in columns on a printer the
// user chooses, as many copies as asked for, one after the other in one job.

#include <string>
#include <vector>

class QWidget;

namespace quelbo {

class ResultWindow;

namespace platform {
class Dialogs;
class PrinterChooser;
}  // namespace platform

enum class PrintOutcome {
  Printed,
  Cancelled,  // the printer selection was cancelled: nothing printed, nothing shown
  Failed,     // the printer (or output file) failed: the user was told which and why
};

// `title` (Label1's caption) and `cells` (the grid's flat text array, 8 columns, row 0 the
// header) are CP932. The chooser's dialog and the failure message are owned by `owner`.
PrintOutcome PrintResultList(QWidget* owner, const std::string& title, const std::vector<std::string>& cells,
                             platform::PrinterChooser& chooser, platform::Dialogs& dialogs);

// The window's Label1 and grid, its dialogs.
PrintOutcome PrintResultList(ResultWindow& window, platform::PrinterChooser& chooser);

}  // namespace quelbo
