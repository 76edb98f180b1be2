// Quelbo: the weekly market chart and the short-selling screenings. Runs in the current folder,
// which holds "driver" naming the price database.

#include <QApplication>
#include <QIcon>
#include <csignal>
#include <exception>
#include <filesystem>

#include "backtest/ui/BacktestWindows.h"
#include "data/BarSet.h"
#include "data/DataError.h"
#include "data/DataStore.h"
#include "data/SharedState.h"
#include "import/ui/ImportDialog.h"
#include "mainwindow/DataProblem.h"
#include "mainwindow/MainWindow.h"
#include "platform/AppSetup.h"
#include "platform/Dialogs.h"
#include "results/ui/ResultWindows.h"
#include "screening/ui/ScreeningWindows.h"

namespace {

// The chart cannot be drawn without "driver" and the weekly calendar: check them before the window
// opens, so that the user learns which file is missing and nothing else happens.
bool CheckDatabase(quelbo::SharedState& state, quelbo::platform::Dialogs& dialogs) {
  try {
    quelbo::ReadDataRoot(state);
    quelbo::BarSet calendar;
    calendar.PeriodKind = quelbo::kWeekly;
    quelbo::LoadCalendar(state.DataRoot, calendar);
    return true;
  } catch (const quelbo::DataError& e) {
    dialogs.message(nullptr, quelbo::DataProblemText(e), quelbo::DataProblemTitle(),
                    quelbo::platform::MessageIcon::Critical);
    return false;
  }
}

int Run(QApplication& app, quelbo::platform::Dialogs& dialogs) {
  quelbo::SharedState state;
  state.WorkDir = std::filesystem::current_path();
  if (!CheckDatabase(state, dialogs)) return 1;

  quelbo::MainWindow window(state, dialogs);
  quelbo::ScreeningWindows screening(state, dialogs, window);
  quelbo::ResultWindows results(state, dialogs);
  window.actions().showResults = [&results](quelbo::ScreeningKind kind) { results.Show(kind); };
  window.actions().importPrices = [&] { return quelbo::RunImportDialog(&window, state, dialogs); };
  window.addChartMenuEntry(QStringLiteral("データ取込…"), [&window] { window.ImportPrices(); });
  quelbo::BacktestWindows backtests(state.WorkDir);
  for (auto kind : {quelbo::ScreeningKind::ShortSearch1, quelbo::ScreeningKind::ShortSearch2,
                    quelbo::ScreeningKind::HighZone})
    window.addChartMenuEntry(QStringLiteral("検証：") + QString::fromUtf8(quelbo::ScreeningCaption(kind)) + QStringLiteral("…"),
                             [&backtests, kind] { backtests.show(kind); });
  backtests.onWeekChosen = [&window](int slot) { window.MoveCursor(slot - 50); };
  // Closing the main window ends the program and every other window with it.
  QObject::connect(&window, &quelbo::platform::Form::unloaded, &app, &QApplication::quit);
  window.load();
  window.show();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  Q_INIT_RESOURCE(quelbo);
  QApplication app(argc, argv);
  quelbo::platform::SetupApplication(app);
  app.setWindowIcon(QIcon(QStringLiteral(":/quelbo.png")));

  // A full disk under a file size limit is then a write error to report, not a signal that kills.
  std::signal(SIGXFSZ, SIG_IGN);
  quelbo::platform::WindowDialogs dialogs;
  try {
    return Run(app, dialogs);
  } catch (const std::exception& e) {
    dialogs.message(nullptr, quelbo::UnexpectedProblemText(e), QStringLiteral("Quelbo"),
                    quelbo::platform::MessageIcon::Critical);
    return 1;
  }
}
