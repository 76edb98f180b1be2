// Pelnix.exe: the index average's candlestick chart, started by Quelbo's "日経平均" button. Runs in
// the current folder, whose "driver" names the price database.

#include <QApplication>
#include <exception>
#include <filesystem>

#include "data/DataError.h"
#include "data/DataStore.h"
#include "data/SharedState.h"
#include "mainwindow/DataProblem.h"
#include "platform/AppSetup.h"
#include "platform/Dialogs.h"
#include "results/ui/IndexChartWindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  quelbo::platform::SetupApplication(app);
  app.setApplicationName(QStringLiteral("Pelnix"));

  quelbo::platform::WindowDialogs dialogs;
  try {
    quelbo::SharedState state;
    // The data root is read from the current folder, since Pelnix runs where Quelbo starts it.
    state.WorkDir = std::filesystem::current_path();
    // A data-root failure shows the data-problem dialog and exits with 1 before any window exists.
    try {
      quelbo::ReadDataRoot(state);
    } catch (const quelbo::DataError& e) {
      dialogs.message(nullptr, quelbo::DataProblemText(e), quelbo::DataProblemTitle(),
                      quelbo::platform::MessageIcon::Critical);
      return 1;
    }

    // window keeps using state and dialogs, which stay alive in this scope until exec returns.
    quelbo::IndexChartWindow window(state, dialogs);
    window.load();
    window.show();
    return app.exec();
  } catch (const std::exception& e) {
    dialogs.message(nullptr, quelbo::UnexpectedProblemText(e), QStringLiteral("Pelnix"),
                    quelbo::platform::MessageIcon::Critical);
    return 1;
  }
}
